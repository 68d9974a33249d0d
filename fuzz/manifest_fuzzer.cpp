// The seal's list reader on arbitrary lists. Input: one byte whose low bit
// picks code page 932 over a single-byte one (for the names' rule and for
// the stand-in's SameFileName alike), then the list's bytes.
//
// Checked against a plain split of the text at its LFs (one CR before an LF
// taken off, no line after a last LF): one line read per piece, numbered
// from 1. A line read as sound is its piece exactly: its digits (either
// case) are its Hash, then a blank, a blank or '*', and its Name, which is
// no longer than the limit, passes the image name rule, ends in no blank or
// dot, holds no control byte (not even after a lead byte) and is listed by
// no other sound line; FindListed gives
// that line for its name, and the line written for it by ManifestLineFor
// reads back as the same name and digest. A line listed twice has a sound
// line before it that FindListed gives.

#include <cctype>

#include "common/code_page_standin.h"
#include "common/image_name.h"
#include "fuzz_support.h"
#include "seal/manifest.h"

namespace {

std::vector<std::string_view> Pieces(std::string_view text) {
  std::vector<std::string_view> pieces;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view piece = text.substr(0, end);
    if (end != std::string_view::npos && piece.ends_with('\r')) piece.remove_suffix(1);
    pieces.push_back(piece);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return pieces;
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

void CheckSoundLine(const CodePage& codePage, const std::vector<ManifestLine>& lines, const ManifestLine& line,
                    std::string_view piece) {
  Require(piece.size() > 66 && piece.substr(66) == line.Name, "a sound line's name is not its piece's end");
  Require(Lower(piece.substr(0, 64)) == DigestHex(line.Hash), "a sound line's digest is not its digits");
  Require(piece[64] == ' ' && (piece[65] == ' ' || piece[65] == '*'), "a sound line without its separators");
  Require(line.Name.size() <= ManifestNameLimit, "a sound line's name is too long");
  Require(JudgeImageName(codePage, line.Name).Fault == ImageNameFault::None, "a sound line's name is refused");
  Require(!line.Name.ends_with(' ') && !line.Name.ends_with('.'), "a sound line's name ends in a blank or dot");
  const auto control = [](char c) { return static_cast<unsigned char>(c) < 0x20; };
  Require(std::none_of(line.Name.begin(), line.Name.end(), control), "a sound line's name holds a control byte");
  Require(FindListed(lines, line.Name) == &line, "FindListed does not give the sound line of its name");
  const std::vector<ManifestLine> again = ParseManifest(codePage, ManifestLineFor(line.Hash, line.Name));
  Require(again.size() == 1 && again[0].Fault == ManifestLineFault::None && again[0].Name == line.Name &&
              again[0].Hash == line.Hash,
          "the line written for a sound line does not read back as it");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput input{data, size};
  TestCodePage() = (input.Byte() & 1) != 0 ? CodePage932() : SingleByteCodePage;
  const CodePage& codePage = TestCodePage();
  const std::string text = input.Rest();

  const std::vector<ManifestLine> lines = ParseManifest(codePage, text);
  const std::vector<std::string_view> pieces = Pieces(text);
  Require(lines.size() == pieces.size(), "one line read per piece of the text");
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const ManifestLine& line = lines[i];
    Require(line.Number == i + 1, "lines numbered from 1 in order");
    if (line.Fault == ManifestLineFault::Malformed) Require(line.Name.empty(), "a malformed line has a name");
    if (line.Fault == ManifestLineFault::None) CheckSoundLine(codePage, lines, line, pieces[i]);
    if (line.Fault == ManifestLineFault::NameTwice) {
      const ManifestLine* first = FindListed(lines, line.Name);
      Require(first != nullptr && first->Number < line.Number, "a name listed twice without a line before it");
    }
  }
  return 0;
}
