#include "kitcheck/kit_contents.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>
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

// The identity of section `name`'s image file in `folder`; none when no
// file can have its name, or there is none or it can't be read.
std::optional<FileIdentity> ImageFileIdentity(const std::string& folder, const std::string& name) {
  if (!ImageNameProblem(folder, name).Code.empty()) return std::nullopt;
  FileIdentity identity;
  if (!ReadFileIdentity(JoinPath(ActiveCodePage(), folder, name + ".rom"), identity)) return std::nullopt;
  return identity;
}

// Checks one section's image and its lines read whole, and keeps what it
// learned of them in `findings`.
void CheckSection(const std::string& folder, const std::string& name,
                  const std::vector<std::string>& lines, KitFindings& findings) {
  const std::string label = "section " + Quote(name);
  KitSection section{name, lines, {}, ImageState::NotNamed};
  if (const NameProblem problem = ImageNameProblem(folder, name); !problem.Code.empty()) {
    AddProblem(findings, problem.Code, name, {}, label + ": no image file can be named after it: " + problem.Text);
  } else if (section.ImageFile = name + ".rom"; !KitFileExists(JoinPath(ActiveCodePage(), folder, section.ImageFile))) {
    section.Image = ImageState::Missing;
    AddProblem(findings, "image-missing", name, section.ImageFile,
               label + ": its image " + Quote(section.ImageFile) + " is missing");
  } else {
    CheckImage(folder, section, findings);
  }
  if (lines.empty()) AddProblem(findings, "section-no-lines", name, {}, label + " has no lines: its image is never chosen");
  for (const std::string& line : lines) {
    if (line.size() == TailLength) continue;
    AddProblem(findings, "line-not-16", name, {},
               label + ": line " + Quote(line) + " has " + Count(line.size(), "character", "characters") + ", not " +
                   std::to_string(TailLength) + ": it never equals a sign-on tail");
  }
  findings.Sections.push_back(std::move(section));
}

// Checks every section of the catalogue, `names` being its whole list of
// names, and what the updater's reads of it leave out.
void CheckCatalogue(const std::string& folder, const std::string& catalogPath,
                    const std::vector<std::string>& names, KitFindings& findings) {
  if (names.empty()) AddProblem(findings, "catalogue-no-sections", {}, "setup.ini",
                                "setup.ini lists no sections: no card can be matched");
  const std::vector<SeenSection> seen = ReadAsUpdater(catalogPath);
  std::vector<std::string> seenNames;
  for (const SeenSection& section : seen) seenNames.push_back(section.Name);
  const std::size_t reached = ReportReach(seenNames, names, "section names", {}, findings);
  findings.Catalogue.Reached.assign(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(reached));
  findings.Catalogue.PastReach.assign(names.begin() + static_cast<std::ptrdiff_t>(reached), names.end());

  // The catalogue's own fact comes before those of the images.
  const std::size_t factAt = findings.Facts.size();
  std::size_t sections = 0, lines = 0;
  std::vector<std::optional<FileIdentity>> files(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (RepeatsAName(names, i, findings)) continue;
    files[i] = ImageFileIdentity(folder, names[i]);
    // One problem for a section that shares its image: the rule of names,
    // when it applies, says why.
    if (!ReportSharedImage(names, i, findings)) ReportSameImageFile(names, files, i, findings);
    ++sections;
    std::string whole;
    if (!ReadWholeSectionEntries(catalogPath, names[i].c_str(), whole)) {
      AddProblem(findings, "section-too-many-lines", names[i], {},
                 "section " + Quote(names[i]) + " has too many lines to be read whole");
      continue;
    }
    const std::vector<std::string> sectionLines = Split(whole);
    CheckSection(folder, names[i], sectionLines, findings);
    lines += sectionLines.size();
    // Lines past the updater's reach matter only in a section it sees.
    if (i < seen.size() && seen[i].Name == names[i]) {
      ReportReach(seen[i].Lines, sectionLines, "section " + Quote(names[i]) + ": lines", names[i], findings);
    }
  }
  ReportDeadTails(seen, findings);
  findings.Catalogue.Sections = sections;
  findings.Catalogue.Lines = lines;
  findings.Facts.insert(findings.Facts.begin() + static_cast<std::ptrdiff_t>(factAt),
                        "setup.ini: " + Count(sections, "section", "sections") + ", " +
                            Count(lines, "line", "lines"));
}

}  // namespace

void CheckKit(const std::string& folder, KitFindings& findings) {
  findings.FlasherFound = KitFileExists(JoinPath(ActiveCodePage(), folder, "nvflash.exe"));
  if (!findings.FlasherFound) {
    AddProblem(findings, "flasher-missing", {}, "nvflash.exe",
               "nvflash.exe is missing: the updater can neither read the card's BIOS nor write an image");
  }
  const std::string catalogPath = JoinPath(ActiveCodePage(), folder, "setup.ini");
  std::string names;
  findings.Catalogue.Found = KitFileExists(catalogPath);
  if (!findings.Catalogue.Found) {
    AddProblem(findings, "catalogue-missing", {}, "setup.ini", "setup.ini is missing: no card can be matched");
  } else if (!ReadWholeSectionNames(catalogPath, names)) {
    AddProblem(findings, "catalogue-too-many-sections", {}, "setup.ini",
               "setup.ini has too many sections to be read whole");
  } else {
    findings.Catalogue.ReadWhole = true;
    CheckCatalogue(folder, catalogPath, Split(names), findings);
  }
}
