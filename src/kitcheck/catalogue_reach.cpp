/*
 * Reads the catalogue through the updater's own fixed-size lists, then reports what those lists
 * cut off and which tails several sections claim. ReportReach sets such a list against a full read
 * of the same one. ReportDeadTails needs the sections in the order ReadAsUpdater returns them,
 * because it names the last owner as the winner.
 */
#include "kitcheck/catalogue_reach.h"

#include <algorithm>
#include <utility>

#include "common/multi_string.h"
#include "ident/catalog.h"

std::vector<SeenSection> ReadAsUpdater(const std::string& catalogPath) {
  ProfileList names{};
  ReadSectionNames(catalogPath, names);
  std::vector<SeenSection> sections;
  for (const std::string& name : ListEntries(names)) {
    // A zeroed list for each section, so no line of the one before can linger.
    ProfileList entries{};
    ReadSectionEntries(catalogPath, name.c_str(), entries);
    sections.push_back({name, ListEntries(entries)});
  }
  return sections;
}

std::size_t ReportReach(const std::vector<std::string>& seen, const std::vector<std::string>& whole,
                        const std::string& what, const std::string& section, KitFindings& findings) {
  // The 260-byte read keeps only the strings that fit whole: what the
  // updater sees is a beginning of the whole list.
  std::size_t reached = 0;
  while (reached < seen.size() && reached < whole.size() && seen[reached] == whole[reached]) ++reached;
  // Also holds for an empty whole list, which reports nothing.
  if (reached == whole.size()) return reached;
  AddProblem(findings, section.empty() ? "names-past-reach" : "lines-past-reach", section, {},
             what + " past the " + std::to_string(ListCapacity) + " bytes the updater reads: " +
                 QuoteAll({whole.begin() + static_cast<std::ptrdiff_t>(reached), whole.end()}));
  return reached;
}

void ReportDeadTails(const std::vector<SeenSection>& sections, KitFindings& findings) {
  std::vector<std::pair<std::string, std::vector<std::string>>> listings;
  for (const SeenSection& section : sections) {
    for (const std::string& line : section.Lines) {
      if (line.size() != TailLength) continue;
      // A linear search in a vector keeps the problems in the order the tails were first met.
      auto listing = std::find_if(listings.begin(), listings.end(), [&](const auto& l) { return l.first == line; });
      if (listing == listings.end()) listing = listings.insert(listings.end(), {line, {}});
      // A tail twice in one section is harmless.
      std::vector<std::string>& owners = listing->second;
      // Comparing with the last owner is enough, as one section's lines come together; sections A,
      // B, A still give three owners.
      if (owners.empty() || owners.back() != section.Name) owners.push_back(section.Name);
    }
  }
  for (const auto& [tail, owners] : listings) {
    if (owners.size() < 2) continue;
    AddProblem(findings, "tail-in-several-sections", {}, {},
               "tail " + Quote(tail) + " stands in sections " + QuoteAll(owners) + ": only the last, " +
                   Quote(owners.back()) + ", is ever chosen for it");
  }
}
