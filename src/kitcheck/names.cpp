#include "kitcheck/names.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "common/code_page.h"
#include "common/image_name.h"

namespace {

constexpr std::size_t MaxFileName = 255;
constexpr std::size_t MaxPath = 259;  // MAX_PATH less its NUL
constexpr std::array<std::string_view, 4> DeviceNames = {"CON", "PRN", "AUX", "NUL"};

// The first `count` characters of `text`, never half of one.
std::string_view FirstChars(std::string_view text, std::size_t count) {
  std::size_t end = 0;
  for (; end < text.size() && count > 0; --count) end = NextCharOffset(ActiveCodePage(), text, end);
  return text.substr(0, end);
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

// Whether `c` is one digit of a port's device name. Windows takes the
// superscripts ¹ ² ³ for digits there too, and judges the name in UTF-16:
// the character counts as the ANSI code page converts it, so byte 0xB9 is ¹
// in code page 1252 but a katakana in 932.
bool IsPortDigit(std::string_view c) {
  if (c.size() == 1 && c[0] >= '0' && c[0] <= '9') return true;
  bool exact = true;
  const std::string utf8 = AnsiToUtf8(c, exact);
  return utf8 == "\xC2\xB9" || utf8 == "\xC2\xB2" || utf8 == "\xC2\xB3";  // U+00B9, U+00B2, U+00B3
}

bool IsDeviceName(std::string_view name) {
  // Windows judges the part before the first dot, trailing blanks dropped.
  std::string stem(name.substr(0, FindFirstCharOf(ActiveCodePage(), name, ".")));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  for (char& c : stem) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (std::find(DeviceNames.begin(), DeviceNames.end(), stem) != DeviceNames.end()) return true;
  return (stem.starts_with("COM") || stem.starts_with("LPT")) && IsPortDigit(std::string_view(stem).substr(3));
}

// Tells that the image of section `index` is the file of section `earlier`,
// and why the two names name one file.
void AddSharedImage(const std::vector<std::string>& names, std::size_t index, std::size_t earlier, const char* why,
                    KitFindings& findings) {
  const std::string image = names[index] + ".rom";
  AddProblem(findings, "image-shared", names[index], image,
             "section " + Quote(names[index]) + ": its image " + Quote(image) + " is the same file as " +
                 Quote(names[earlier] + ".rom") + ", the image of section " + Quote(names[earlier]) + " (" + why +
                 "): one of the two cards would get the other's image");
}

}  // namespace

NameProblem ImageNameProblem(std::string_view folder, std::string_view sectionName) {
  const CodePage& codePage = ActiveCodePage();
  const std::string file = std::string(sectionName) + ".rom";
  switch (const ImageNameVerdict verdict = JudgeImageName(codePage, sectionName); verdict.Fault) {
    case ImageNameFault::RefusedCharacter:
      return {"name-refused-character", "it holds the character " + Quote(std::string_view(&verdict.Character, 1)) +
                                            ", which Windows does not allow in file names"};
    case ImageNameFault::LeadingDash:
      return {"name-leading-dash",
              "it begins with \"-\": the flasher would read " + Quote(file) + " as an option, not as a file"};
    case ImageNameFault::None:
      break;
  }
  if (IsDeviceName(sectionName)) return {"name-device", Quote(file) + " names a device on Windows, not a file"};
  // Windows' limits count characters: a double-byte character is one.
  if (const std::size_t length = CountChars(codePage, file); length > MaxFileName) {
    return {"name-too-long", "the file name " + Quote(FirstChars(file, 20)) + "... has " + std::to_string(length) +
                                 " characters, more than the " + std::to_string(MaxFileName) + " Windows allows"};
  }
  if (const std::size_t length = CountChars(codePage, JoinPath(codePage, folder, file)); length > MaxPath) {
    return {"path-too-long", "its path in this kit folder has " + std::to_string(length) +
                                 " characters, more than the " + std::to_string(MaxPath) + " Windows allows"};
  }
  return {};
}

bool RepeatsAName(const std::vector<std::string>& names, std::size_t index, KitFindings& findings) {
  for (std::size_t earlier = 0; earlier < index; ++earlier) {
    if (!SameName(names[earlier], names[index])) continue;
    AddProblem(findings, "name-duplicate", names[index], {},
               "section " + Quote(names[index]) + " has the name of an earlier one, " + Quote(names[earlier]) +
                   " (letter case aside): the updater reads only the earlier one's lines");
    return true;
  }
  return false;
}

bool ReportSharedImage(const std::vector<std::string>& names, std::size_t index, KitFindings& findings) {
  for (std::size_t earlier = 0; earlier < index; ++earlier) {
    if (!SameFileName(names[earlier] + ".rom", names[index] + ".rom")) continue;
    AddSharedImage(names, index, earlier, "Windows sets letter case aside in file names", findings);
    return true;
  }
  return false;
}

bool ReportSameImageFile(const std::vector<std::string>& names, const std::vector<std::optional<FileIdentity>>& files,
                         std::size_t index, KitFindings& findings) {
  if (!files[index]) return false;
  for (std::size_t earlier = 0; earlier < index; ++earlier) {
    if (files[earlier] != files[index]) continue;
    AddSharedImage(names, index, earlier, "one file under two names: a hard link, or a short name", findings);
    return true;
  }
  return false;
}
