#pragma once

// The image catalogue, setup.ini: sections named after images, whose lines
// are the sign-on tails each image is chosen for.

#include <array>
#include <optional>
#include <string>

#include "common/multi_string.h"

/// One list the platform reads from the catalogue: NUL-terminated strings
/// closed by an empty string, in at most ListCapacity bytes.
using ProfileList = std::array<char, ListCapacity>;

/// Returns the name of the last section of the catalogue at `catalogPath`
/// that holds a line equal to `signOnTail`, or none. The name is returned in
/// full, whatever its length; an empty or null tail matches nothing.
std::optional<std::string> FindImage(const std::string& catalogPath, const char* signOnTail);

/// Ends `list` before its last string. Returns nothing. For a list that the
/// platform said did not fit: it cuts the last string to fit and still ends
/// it with a NUL, and a cut line or name could match where the whole one
/// does not.
void DropCutString(ProfileList& list);

/// The count the platform's list reads return both for a list that did not
/// fit (its last string cut) and for one that fills the buffer exactly.
inline constexpr std::size_t AmbiguousCount = ListCapacity - 2;

/// Size of the scratch buffer a list that came back with AmbiguousCount is
/// read into once more, to tell the two apart.
inline constexpr std::size_t RecountCapacity = 2 * ListCapacity;

/// Settles `list`, whose read returned AmbiguousCount, by `recount`, the
/// count a second read of the same list into RecountCapacity bytes
/// returned. Returns whether the list was cut. Only the same count again
/// proves the list whole; anything else (a longer list, or one that changed
/// between the reads) drops its last string.
bool SettleFullList(ProfileList& list, std::size_t recount);

/// Fills `names`, which arrives cleared, with the section names of the
/// catalogue at `catalogPath`, writing no more than its size; leaves it
/// untouched when there is nothing to deliver. Platform operation.
void ReadSectionNames(const std::string& catalogPath, ProfileList& names);

/// Fills `entries`, which arrives cleared, with the lines of the section
/// named `sectionName` in the catalogue at `catalogPath`, writing no more
/// than its size; leaves it untouched when there is nothing to deliver.
/// Platform operation.
void ReadSectionEntries(const std::string& catalogPath, const char* sectionName,
                        ProfileList& entries);
