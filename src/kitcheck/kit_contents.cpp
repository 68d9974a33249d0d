#include "kitcheck/kit_contents.h"

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <vector>

#include "common/code_page.h"
#include "ident/catalog.h"
#include "kitcheck/catalogue_reach.h"
#include "kitcheck/image_problems.h"
#include "kitcheck/kit_files.h"
#include "kitcheck/names.h"

namespace {

// The strings of a list read whole, each ended by its NUL.
std::vector<std::string> Split(std::string_view list) {
  std::vector<std::string> strings;
  while (!list.empty()) {
    const std::size_t end = std::min(list.find('\0'), list.size());
    strings.emplace_back(list.substr(0, end));
    list.remove_prefix(std::min(end + 1, list.size()));
  }
  return strings;
}

// Checks one section's image and its lines read whole.
void CheckSection(const std::string& folder, const std::string& name,
                  const std::vector<std::string>& lines, KitFindings& findings) {
  const std::string label = "section " + Quote(name);
  const std::string image = name + ".rom";
  if (const std::string problem = ImageNameProblem(folder, name); !problem.empty()) {
    findings.Problems.push_back(label + ": no image file can be named after it: " + problem);
  } else if (!KitFileExists(JoinPath(ActiveCodePage(), folder, image))) {
    findings.Problems.push_back(label + ": its image " + Quote(image) + " is missing");
  } else {
    CheckImage(folder, label, image, findings);
  }
  if (lines.empty()) findings.Problems.push_back(label + " has no lines: its image is never chosen");
  for (const std::string& line : lines) {
    if (line.size() == TailLength) continue;
    findings.Problems.push_back(label + ": line " + Quote(line) + " has " +
                                Count(line.size(), "character", "characters") + ", not " +
                                std::to_string(TailLength) + ": it never equals a sign-on tail");
  }
}

// Checks every section of the catalogue, `names` being its whole list of
// names, and what the updater's reads of it leave out.
void CheckCatalogue(const std::string& folder, const std::string& catalogPath,
                    const std::vector<std::string>& names, KitFindings& findings) {
  if (names.empty()) findings.Problems.push_back("setup.ini lists no sections: no card can be matched");
  const std::vector<SeenSection> seen = ReadAsUpdater(catalogPath);
  std::vector<std::string> seenNames;
  for (const SeenSection& section : seen) seenNames.push_back(section.Name);
  ReportReach(seenNames, names, "section names", findings);

  // The catalogue's own fact comes before those of the images.
  const std::size_t factAt = findings.Facts.size();
  std::size_t sections = 0, lines = 0;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (RepeatsAName(names, i, findings)) continue;
    ReportSharedImage(names, i, findings);
    ++sections;
    std::string whole;
    if (!ReadWholeSectionEntries(catalogPath, names[i].c_str(), whole)) {
      findings.Problems.push_back("section " + Quote(names[i]) + " has too many lines to be read whole");
      continue;
    }
    const std::vector<std::string> sectionLines = Split(whole);
    CheckSection(folder, names[i], sectionLines, findings);
    lines += sectionLines.size();
    // Lines past the updater's reach matter only in a section it sees.
    if (i < seen.size() && seen[i].Name == names[i]) {
      ReportReach(seen[i].Lines, sectionLines, "section " + Quote(names[i]) + ": lines", findings);
    }
  }
  ReportDeadTails(seen, findings);
  findings.Facts.insert(findings.Facts.begin() + static_cast<std::ptrdiff_t>(factAt),
                        "setup.ini: " + Count(sections, "section", "sections") + ", " +
                            Count(lines, "line", "lines"));
}

}  // namespace

void CheckKit(const std::string& folder, KitFindings& findings) {
  if (!KitFileExists(JoinPath(ActiveCodePage(), folder, "nvflash.exe"))) {
    findings.Problems.push_back(
        "nvflash.exe is missing: the updater can neither read the card's BIOS nor write an image");
  }
  const std::string catalogPath = JoinPath(ActiveCodePage(), folder, "setup.ini");
  std::string names;
  if (!KitFileExists(catalogPath)) {
    findings.Problems.push_back("setup.ini is missing: no card can be matched");
  } else if (!ReadWholeSectionNames(catalogPath, names)) {
    findings.Problems.push_back("setup.ini has too many sections to be read whole");
  } else {
    CheckCatalogue(folder, catalogPath, Split(names), findings);
  }
}
