#include "seal/manifest.h"

#include <utility>

#include "common/image_name.h"

namespace {

constexpr std::string_view HexDigits = "0123456789abcdef";

// The value of hexadecimal digit `c` in either case, or -1.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads the 64 digits at the front of `line` into `digest`; false when one
// of them is none.
bool ReadDigest(std::string_view line, Digest& digest) {
  for (std::size_t i = 0; i < digest.size(); ++i) {
    const int high = HexValue(line[2 * i]);
    const int low = HexValue(line[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    digest[i] = static_cast<std::uint8_t>(high << 4 | low);
  }
  return true;
}

// Whether `name` holds a byte that the image name rule, walking whole
// characters, lets pass: a control byte after a lead byte, where no double-
// byte code page has one for a second byte (a NUL would end the name the
// platform is given), or a lead byte without a second byte, a character
// cut in half.
bool HasStrayByte(const CodePage& codePage, std::string_view name) {
  for (std::size_t at = 0, next = 0; at < name.size(); at = next) {
    next = NextCharOffset(codePage, name, at);
    if (next - at == 1 && codePage.LeadBytes[static_cast<unsigned char>(name[at])]) return true;
    if (next - at == 2 && static_cast<unsigned char>(name[at + 1]) < 0x20) return true;
  }
  return false;
}

}  // namespace

ManifestLineFault JudgeManifestName(const CodePage& codePage, std::string_view name) {
  if (name.size() > ManifestNameLimit) return ManifestLineFault::NameTooLong;
  if (JudgeImageName(codePage, name).Fault != ImageNameFault::None || HasStrayByte(codePage, name)) {
    return ManifestLineFault::NameRefused;
  }
  // Windows drops a trailing blank or dot of a name it opens, so the name
  // would hash one file and vouch for another. The last byte is looked at,
  // not the last character: no double-byte code page has a blank or a dot
  // for a second byte, and a lead byte before one makes no character that
  // the platform would keep them in.
  if (name.ends_with(' ') || name.ends_with('.')) return ManifestLineFault::NameRefused;
  return ManifestLineFault::None;
}

namespace {

// Reads `line`, its end taken off, into `read`, all but the comparison with
// the lines before it.
void ReadLine(const CodePage& codePage, std::string_view line, ManifestLine& read) {
  constexpr std::size_t nameAt = 2 * Digest{}.size() + 2;
  // A CR left inside a line ends no line and belongs to no name: a list
  // with one is no list that sha256sum writes.
  const bool shaped = line.size() > nameAt && line[nameAt - 2] == ' ' &&
                      (line[nameAt - 1] == ' ' || line[nameAt - 1] == '*') &&
                      line.find('\r') == std::string_view::npos;
  Digest digest{};
  if (!shaped || !ReadDigest(line, digest)) {
    read.Fault = ManifestLineFault::Malformed;
    return;
  }
  read.Name = std::string(line.substr(nameAt));
  read.Fault = JudgeManifestName(codePage, read.Name);
  if (read.Fault == ManifestLineFault::None) read.Hash = digest;
}

// Whether a line before `line` that can be read lists its name too.
bool ListedBefore(const std::vector<ManifestLine>& lines, const ManifestLine& line) {
  for (const ManifestLine& earlier : lines) {
    if (earlier.Fault == ManifestLineFault::None && SameFileName(earlier.Name, line.Name)) return true;
  }
  return false;
}

}  // namespace

std::vector<ManifestLine> ParseManifest(const CodePage& codePage, std::string_view text) {
  std::vector<ManifestLine> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    ManifestLine read;
    read.Number = lines.size() + 1;
    ReadLine(codePage, line, read);
    if (read.Fault == ManifestLineFault::None && ListedBefore(lines, read)) {
      read.Fault = ManifestLineFault::NameTwice;
      read.Hash = {};
    }
    lines.push_back(std::move(read));
  }
  return lines;
}

const ManifestLine* FindListed(const std::vector<ManifestLine>& lines, std::string_view name) {
  for (const ManifestLine& line : lines) {
    if (line.Fault == ManifestLineFault::None && SameFileName(line.Name, name)) return &line;
  }
  return nullptr;
}

std::string DigestHex(const Digest& digest) {
  std::string hex;
  hex.reserve(2 * digest.size());
  for (const std::uint8_t byte : digest) {
    hex += HexDigits[byte >> 4];
    hex += HexDigits[byte & 0x0F];
  }
  return hex;
}

std::string ManifestLineFor(const Digest& digest, std::string_view name) {
  return DigestHex(digest) + " *" + std::string(name) + "\n";
}
