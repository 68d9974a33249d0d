#include "kitcheck/kitcheck.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <span>

#include "common/code_page.h"
#include "common/multi_string.h"
#include "ident/catalog.h"
#include "ident/report.h"
#include "image/rom.h"

const char* const KitCheckUsage =
    "Usage: vbios-kit-check [<kit folder>] [--report <report file>]\n"
    "Checks the kit folder (the working directory when none is given) the way\n"
    "vbios-update.exe will read it, without running the flasher or writing\n"
    "anything. With --report it also tells which sign-on tail the updater\n"
    "would read from that flasher report and which image it would flash.\n"
    "Exit code: 0 no problem found, 1 problems found, 2 nothing could be checked.\n";

namespace {

constexpr std::size_t TailLength = sizeof(SignOnTail{}.Text) - 1;
constexpr std::size_t MaxFileName = 255;
constexpr std::size_t MaxPath = 259;  // MAX_PATH less its NUL
constexpr std::string_view RefusedCharacters = "<>:\"/\\|?*";
constexpr std::array<std::string_view, 4> DeviceNames = {"CON", "PRN", "AUX", "NUL"};

// The first `count` characters of `text`, never half of one.
std::string_view FirstChars(std::string_view text, std::size_t count) {
  std::size_t end = 0;
  for (; end < text.size() && count > 0; --count) end = NextCharOffset(ActiveCodePage(), text, end);
  return text.substr(0, end);
}

std::string Count(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// The strings of a list as the updater walks it: up to the first empty
// string, or to the end of its buffer.
std::vector<std::string> Walk(std::span<const char> list) {
  std::vector<std::string> strings;
  for (auto entry = EntryAt(list, 0); entry; entry = EntryAt(list, NextEntryOffset(list, *entry))) {
    strings.emplace_back(*entry);
  }
  return strings;
}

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

std::string QuoteAll(const std::vector<std::string>& strings) {
  std::string joined;
  for (const std::string& text : strings) joined += (joined.empty() ? "" : ", ") + Quote(text);
  return joined;
}

// The profile calls find a section by its name with the letter case of
// ASCII letters aside, and only theirs: under Wine "É" and "é" name two
// sections (should a platform take them for one, their image files are one
// file all the same, which ReportSharedImage names). Names are compared by
// characters: the second byte of a double-byte character is no letter,
// whatever its value.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  for (std::size_t at = 0, next = 0; at < a.size(); at = next) {
    next = NextCharOffset(ActiveCodePage(), a, at);
    if (next - at == 1 ? upper(a[at]) != upper(b[at]) : a.compare(at, 2, b, at, 2) != 0) return false;
  }
  return true;
}

bool IsDeviceName(std::string_view name) {
  // Windows judges the part before the first dot, trailing blanks dropped.
  std::string stem(name.substr(0, FindFirstCharOf(ActiveCodePage(), name, ".")));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  for (char& c : stem) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (std::find(DeviceNames.begin(), DeviceNames.end(), stem) != DeviceNames.end()) return true;
  return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) &&
         std::isdigit(static_cast<unsigned char>(stem[3]));
}

// One section as the updater sees it: its name and the lines it compares.
struct SeenSection {
  std::string Name;
  std::vector<std::string> Lines;
};

// Reads the catalogue exactly as FindImage does: the names into 260 bytes,
// then each section's lines into 260 bytes of their own.
std::vector<SeenSection> ReadAsUpdater(const std::string& catalogPath) {
  ProfileList names{};
  ReadSectionNames(catalogPath, names);
  std::vector<SeenSection> sections;
  for (const std::string& name : Walk(names)) {
    ProfileList entries{};
    ReadSectionEntries(catalogPath, name.c_str(), entries);
    sections.push_back({name, Walk(entries)});
  }
  return sections;
}

// What of a list read whole the updater's 260-byte read leaves out. That
// read keeps only the strings that fit whole, so the updater sees the
// first strings of the whole list and none after them.
void ReportReach(const std::vector<std::string>& seen, const std::vector<std::string>& whole,
                 const std::string& what, KitFindings& findings) {
  std::size_t reached = 0;
  while (reached < seen.size() && reached < whole.size() && seen[reached] == whole[reached]) ++reached;
  if (reached == whole.size()) return;
  findings.Problems.push_back(what + " past the " + std::to_string(ListCapacity) + " bytes the updater reads: " +
                              QuoteAll({whole.begin() + static_cast<std::ptrdiff_t>(reached), whole.end()}));
}

// `value` in upper-case hexadecimal digits, at least `digits` of them.
std::string Hex(std::uint64_t value, std::size_t digits = 1) {
  constexpr std::string_view Digits = "0123456789ABCDEF";
  std::string text;
  do {
    text.insert(text.begin(), Digits[value & 0xF]);
    value >>= 4;
  } while (value != 0 || text.size() < digits);
  return text;
}

std::string Offset(std::uint64_t offset) { return "offset 0x" + Hex(offset); }

// A length of whole units, which are half a KiB.
std::string Kib(std::uint64_t bytes) {
  return std::to_string(bytes / 1024) + (bytes % 1024 != 0 ? ".5" : "") + " KiB";
}

std::string Where(const RomImage& image) {
  return "image " + std::to_string(image.Number) + " (at " + Offset(image.Offset) + ")";
}

// Where the file ends before the chain does, as the end of a problem line.
std::string CutProblem(const RomWalk& walk) {
  const RomImage& image = walk.AtFault;
  const std::string number = std::to_string(image.Number);
  switch (walk.Break) {
    case RomBreak::FileEndsBefore:
      return "is cut short: the file ends at " + Offset(image.Offset) + ", where image " + number + " should start";
    case RomBreak::NoSignature:
      return "is cut short: image " + number + " should start at " + Offset(image.Offset) +
             ", but there is no 55 AA there";
    case RomBreak::ImageCut:
      return "is cut short: the file ends at " + Offset(walk.FileSize) + ", inside " + Where(image) +
             ", which should end at " + Offset(image.Offset + std::uint64_t{image.Data.LengthUnits} * RomUnit);
    default:
      return "is cut short: the file ends at " + Offset(walk.FileSize) + ", inside " + Where(image);
  }
}

// What is wrong with the data structure of the image where the walk broke
// off, as the end of a problem line.
std::string DataStructureProblem(const RomWalk& walk) {
  const RomImage& image = walk.AtFault;
  const std::string invalid = "has no valid PCI data structure: ";
  const std::string pointer = "the pointer of " + Where(image) + " leads to " +
                              Offset(image.Offset + image.Header.DataPointer);
  const std::string room = ", before the " + std::to_string(RomDataStructureSize) + " bytes of a data structure there";
  switch (walk.Break) {
    case RomBreak::DataPastFile: return invalid + pointer + ", and the file ends at " + Offset(walk.FileSize) + room;
    case RomBreak::NoPcir: return invalid + pointer + ", where there is no \"PCIR\"";
    case RomBreak::ZeroLength: return invalid + "the data structure of " + Where(image) + " gives it the length 0";
    default:
      return invalid + pointer + ", and the image ends at " +
             Offset(image.Offset + std::uint64_t{image.Data.LengthUnits} * RomUnit) + room;
  }
}

// Why the walk through an image file broke off, as the end of a problem
// line; empty when it reached the last image.
std::string BreakProblem(const RomWalk& walk) {
  switch (walk.Break) {
    case RomBreak::None: return {};
    case RomBreak::Unreadable: return "can't be read";
    case RomBreak::Empty: return "holds no ROM image: the file is empty";
    case RomBreak::NoRomImage:
      return "holds no ROM image: there is no 55 AA at its start, nor at a 512-byte boundary of its first 64 KiB "
             "with a valid PCI data structure after it";
    case RomBreak::NoLastImage:
      return "has no last image: none of the first " + std::to_string(MaxRomImages) +
             " images of its chain is marked as the last";
    default: return IsCutShort(walk.Break) ? CutProblem(walk) : DataStructureProblem(walk);
  }
}

// The checksum of the first PC-compatible image, as the end of a problem
// line; empty when `verdict` finds nothing wrong with it.
std::string SumProblem(const RomWalk& walk, const RomVerdict& verdict) {
  if (!verdict.InitPastFile && !verdict.SumWrong) return {};
  const RomImage& image = *walk.PcCompatible;
  const std::uint64_t bytes = std::uint64_t{image.Header.InitUnits} * RomUnit;
  if (verdict.InitPastFile) {
    return "is damaged: the initialization size of " + Where(image) + ", " + std::to_string(bytes) +
           " bytes, runs past the end of the file at " + Offset(walk.FileSize);
  }
  return "is damaged: the first " + std::to_string(bytes) + " bytes of " + Where(image) +
         ", its initialization size, add up to " + std::to_string(walk.Sum) + " modulo 256, not 0";
}

// Whether the first image is for this card family, as the end of a problem
// line; empty when `verdict` finds it is, or when its data structure can't
// be read.
std::string FamilyProblem(const RomWalk& walk, const RomVerdict& verdict) {
  std::vector<std::string> wrong;
  if (verdict.OtherVendor) {
    wrong.push_back("its vendor ID is " + Hex(walk.First->VendorId, 4) + ", not " + Hex(FamilyVendor, 4));
  }
  if (verdict.OtherClass) {
    wrong.push_back("its base class is " + Hex(walk.First->BaseClass, 2) + ", not " + Hex(DisplayController, 2) +
                    " (a display controller)");
  }
  if (wrong.empty()) return {};
  return "is not for this card family: " + (wrong.size() == 1 ? wrong[0] : wrong[0] + ", and " + wrong[1]);
}

// Reads the image file `image` of the section labelled `label` as a PCI
// expansion ROM and tells what it holds, or what is wrong with it.
void CheckImage(const std::string& folder, const std::string& label, const std::string& image,
                KitFindings& findings) {
  const RomWalk walk = WalkRomFile(JoinPath(ActiveCodePage(), folder, image), ImageSharing::Readers);
  const RomVerdict verdict = JudgeRomWalk(walk);
  const std::string subject = label + ": its image " + Quote(image) + " ";
  for (const std::string& problem : {BreakProblem(walk), SumProblem(walk, verdict), FamilyProblem(walk, verdict)}) {
    if (!problem.empty()) findings.Problems.push_back(subject + problem);
  }
  // Only a sound image is told as one.
  if (!IsSound(verdict)) return;
  std::string fact = image + ": " + Count(walk.Images, "image", "images") + ", " + Kib(walk.End - walk.Start);
  if (walk.Start != 0) fact += ", after a header of " + std::to_string(walk.Start) + " bytes";
  findings.Facts.push_back(fact);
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

// A section whose name an earlier one already has is never read: the
// platform hands out the earlier one's lines under both names.
bool RepeatsAName(const std::vector<std::string>& names, std::size_t index, KitFindings& findings) {
  for (std::size_t earlier = 0; earlier < index; ++earlier) {
    if (!SameName(names[earlier], names[index])) continue;
    findings.Problems.push_back("section " + Quote(names[index]) + " has the name of an earlier one, " +
                                Quote(names[earlier]) +
                                " (letter case aside): the updater reads only the earlier one's lines");
    return true;
  }
  return false;
}

// Two sections that the profile calls tell apart may still name one image
// file: Windows sets letter case aside in file names for every letter, not
// only ASCII ones, so one card would be flashed with the other's image.
void ReportSharedImage(const std::vector<std::string>& names, std::size_t index, KitFindings& findings) {
  const std::string image = names[index] + ".rom";
  for (std::size_t earlier = 0; earlier < index; ++earlier) {
    if (!SameFileName(names[earlier] + ".rom", image)) continue;
    findings.Problems.push_back("section " + Quote(names[index]) + ": its image " + Quote(image) +
                                " is the same file as " + Quote(names[earlier] + ".rom") + ", the image of section " +
                                Quote(names[earlier]) +
                                " (Windows sets letter case aside in file names): one of the two cards would get "
                                "the other's image");
    return;
  }
}

// A tail in several sections selects the last of them, so it is dead in
// the others. The sections count as the updater walks them, a name listed
// twice included.
void ReportDeadTails(const std::vector<SeenSection>& sections, KitFindings& findings) {
  std::vector<std::pair<std::string, std::vector<std::string>>> listings;
  for (const SeenSection& section : sections) {
    for (const std::string& line : section.Lines) {
      if (line.size() != TailLength) continue;
      auto listing = std::find_if(listings.begin(), listings.end(), [&](const auto& l) { return l.first == line; });
      if (listing == listings.end()) listing = listings.insert(listings.end(), {line, {}});
      // A tail twice in one section is harmless.
      std::vector<std::string>& owners = listing->second;
      if (owners.empty() || owners.back() != section.Name) owners.push_back(section.Name);
    }
  }
  for (const auto& [tail, owners] : listings) {
    if (owners.size() < 2) continue;
    findings.Problems.push_back("tail " + Quote(tail) + " stands in sections " + QuoteAll(owners) +
                                ": only the last, " + Quote(owners.back()) + ", is ever chosen for it");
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

std::string Quote(std::string_view text) {
  std::string quoted = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\' || c == '"') {
      quoted += '\\';
      quoted += c;
    } else if (c == '\r' || c == '\n' || c == '\t') {
      quoted += c == '\r' ? "\\r" : c == '\n' ? "\\n" : "\\t";
    } else if (byte < 0x20 || byte >= 0x7F) {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02X", byte);
      quoted += escape;
    } else {
      quoted += c;
    }
  }
  return quoted + '"';
}

std::string ImageNameProblem(std::string_view folder, std::string_view sectionName) {
  const CodePage& codePage = ActiveCodePage();
  const std::string file = std::string(sectionName) + ".rom";
  // By characters: the second byte of a double-byte character may be 0x5C
  // or 0x7C, and is no backslash or bar.
  for (std::size_t at = 0, next = 0; at < sectionName.size(); at = next) {
    next = NextCharOffset(codePage, sectionName, at);
    const char c = sectionName[at];
    if (next - at == 2 || (static_cast<unsigned char>(c) >= 0x20 && RefusedCharacters.find(c) == std::string_view::npos)) {
      continue;
    }
    return "it holds the character " + Quote(std::string_view(&c, 1)) +
           ", which Windows does not allow in file names";
  }
  if (IsDeviceName(sectionName)) return Quote(file) + " names a device on Windows, not a file";
  // Windows' limits count characters: a double-byte character is one.
  if (const std::size_t length = CountChars(codePage, file); length > MaxFileName) {
    return "the file name " + Quote(FirstChars(file, 20)) + "... has " + std::to_string(length) +
           " characters, more than the " + std::to_string(MaxFileName) + " Windows allows";
  }
  if (const std::size_t length = CountChars(codePage, JoinPath(codePage, folder, file)); length > MaxPath) {
    return "its path in this kit folder has " + std::to_string(length) + " characters, more than the " +
           std::to_string(MaxPath) + " Windows allows";
  }
  return {};
}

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

bool CheckReport(const std::string& folder, const std::string& reportPath, KitFindings& findings) {
  ReportFile report;
  const SignOnTail tail = ReadSignOnTail(reportPath, report);
  const bool opened = report.Native != nullptr;
  CloseReport(report);
  if (!opened) return false;
  if (tail.Text[0] == '\0') {
    findings.Problems.push_back("the report " + Quote(reportPath) +
                                " holds no sign-on line the updater would read: it would show the mismatch message");
    return true;
  }
  findings.Facts.push_back("Sign-on tail the updater would read from the report: " + Quote(tail.Text));
  // The very lookup the updater makes.
  const std::optional<std::string> image = FindImage(JoinPath(ActiveCodePage(), folder, "setup.ini"), tail.Text);
  if (!image) {
    findings.Problems.push_back("no section of setup.ini lists the tail " + Quote(tail.Text) +
                                ": the updater would show the mismatch message");
  } else {
    findings.Facts.push_back("Image the updater would flash: " + Quote(*image + ".rom") + " (section " +
                             Quote(*image) + ")");
  }
  return true;
}

bool ParseCheckRequest(const std::vector<std::string>& arguments, CheckRequest& request,
                       std::string& error) {
  request = CheckRequest{};
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--help" || argument == "-h" || argument == "/?") {
      request.Help = true;
    } else if (argument == "--report") {
      if (i + 1 == arguments.size() || arguments[i + 1].empty()) {
        error = "--report needs the report file after it";
        return false;
      }
      if (!request.Report.empty()) {
        error = "--report is given twice";
        return false;
      }
      request.Report = arguments[++i];
    } else if (argument.starts_with("-")) {
      error = "unknown option " + Quote(argument);
      return false;
    } else if (!request.Folder.empty()) {
      error = "only one kit folder can be checked at a time, not also " + Quote(argument);
      return false;
    } else {
      request.Folder = argument;
    }
  }
  return true;
}

int RunKitCheck(const std::vector<std::string>& arguments, std::string& out) {
  CheckRequest request;
  std::string error;
  if (!ParseCheckRequest(arguments, request, error)) {
    out += "Cannot check: " + error + "\n" + KitCheckUsage;
    return KitNotChecked;
  }
  if (request.Help) {
    out += KitCheckUsage;
    return KitClean;
  }
  std::string folder;
  if (!ResolveKitFolder(request.Folder, folder)) {
    out += "Cannot check: there is no folder " + Quote(request.Folder.empty() ? "." : request.Folder) + "\n";
    return KitNotChecked;
  }
  KitFindings findings;
  findings.Facts.push_back("Kit folder: " + folder);
  CheckKit(folder, findings);
  const bool reportRead = request.Report.empty() || CheckReport(folder, request.Report, findings);
  for (const std::string& fact : findings.Facts) out += fact + "\n";
  for (const std::string& problem : findings.Problems) out += "Problem: " + problem + "\n";
  if (!reportRead) {
    out += "Cannot check: the report " + Quote(request.Report) + " can't be opened\n";
    return KitNotChecked;
  }
  out += findings.Problems.empty() ? std::string("Result: no problems found\n")
                                   : "Result: " + Count(findings.Problems.size(), "problem", "problems") + " found\n";
  return findings.Problems.empty() ? KitClean : KitHasProblems;
}
