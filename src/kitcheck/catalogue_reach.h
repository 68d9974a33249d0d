#pragma once

// What of the catalogue the updater reaches. It reads the section names
// into a list of ListCapacity (260) bytes, then each section's lines into
// one of their own, and keeps only the strings that lie whole in it (see
// ident/catalog.h): it sees the first strings of each list and none after
// them. The kit checker also reads each list whole and names what lies past
// that reach: a name there is never chosen, a line there never matches.
//
// Among the lines the updater reaches, a tail listed in several sections
// selects the last of them, so it is dead in the others. The sections count
// as the updater walks them, a name listed twice included; a tail twice in
// one section is harmless.

#include <cstddef>
#include <string>
#include <vector>

#include "ident/report.h"
#include "kitcheck/findings.h"

/// The characters of a sign-on tail: only a line of this length can equal one.
inline constexpr std::size_t TailLength = sizeof(SignOnTail{}.Text) - 1;

/// One section as the updater sees it: its name and the lines it compares.
struct SeenSection {
  std::string Name;
  std::vector<std::string> Lines;
};

/// Returns the sections of the catalogue at `catalogPath` as FindImage
/// reads them: the names into 260 bytes, then each section's lines into 260
/// bytes of their own.
std::vector<SeenSection> ReadAsUpdater(const std::string& catalogPath);

/// Appends to `findings` the strings of `whole`, a list read whole, that lie
/// past `seen`, the updater's read of the same list, after `what` ("section
/// names"), as a problem of `section` (empty for the list of names).
/// Returns how many strings of `whole` the updater reaches.
std::size_t ReportReach(const std::vector<std::string>& seen, const std::vector<std::string>& whole,
                        const std::string& what, const std::string& section, KitFindings& findings);

/// Appends to `findings` each tail that more than one of `sections` lists.
/// Returns nothing.
void ReportDeadTails(const std::vector<SeenSection>& sections, KitFindings& findings);
