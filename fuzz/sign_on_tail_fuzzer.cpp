// The sign-on tail of one line, on arbitrary line texts (NULs and bytes
// 0x80 to 0xFF included). The line is handed over as a NUL-ended text in a
// heap block of exactly its size, so that a read past it is reported.
// Checked: a tail is given exactly when the text up to its first NUL holds
// "Sign-On Message" and has at least 16 characters; the tail is then those
// 16 last characters, ended by a NUL.

#include <cstring>
#include <optional>

#include "fuzz_support.h"
#include "ident/report.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<char> line(reinterpret_cast<const char*>(data), reinterpret_cast<const char*>(data) + size);
  line.push_back('\0');
  const std::string_view text(line.data());  // up to the first NUL

  const std::optional<SignOnTail> tail = TakeSignOnTail(line.data());
  const bool signOn = text.find("Sign-On Message") != std::string_view::npos;
  Require(tail.has_value() == (signOn && text.size() >= 16),
          "a tail given for a line that is no sign-on line, or none for one");
  if (tail) {
    Require(tail->Text[16] == '\0', "the tail is not ended after 16 characters");
    Require(std::memcmp(tail->Text, text.data() + text.size() - 16, 16) == 0,
            "the tail is not the last 16 characters of the line's text");
  }
  return 0;
}
