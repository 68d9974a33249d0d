// The reader's block searches against plain loops. Input: one byte to look
// for, one byte that places a "Sign-On Message" in the buffer (0: none), then
// the buffer's bytes, in a heap block of exactly their size.
//
// Checked: FindByte gives the first place of the byte and FindLastByte the
// last, FindSignOnPhrase the first place of the whole phrase, each null when
// there is none; no search reads outside the buffer (AddressSanitizer).
// Built twice: as byte_search_fuzzer with SSE2, and as
// byte_search_portable_fuzzer with the eight-bytes-at-a-time code alone.

#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "ident/byte_search.h"

namespace {

const char* Expected(const std::vector<char>& buffer, std::size_t found) {
  return found == std::string_view::npos ? nullptr : buffer.data() + found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput input{data, size};
  const char wanted = static_cast<char>(input.Byte());
  const std::uint8_t place = input.Byte();
  std::string bytes = input.Rest();
  if (place != 0) bytes.insert(std::min<std::size_t>(place - 1u, bytes.size()), SignOnPhrase);
  const std::vector<char> buffer = ExactBuffer(bytes, bytes.size());
  const std::string_view view(buffer.data(), buffer.size());

  Require(FindByte(buffer.data(), buffer.size(), wanted) == Expected(buffer, view.find(wanted)),
          "FindByte is not the first place of the byte");
  Require(FindLastByte(buffer.data(), buffer.size(), wanted) == Expected(buffer, view.rfind(wanted)),
          "FindLastByte is not the last place of the byte");
  Require(FindSignOnPhrase(buffer.data(), buffer.size()) == Expected(buffer, view.find(SignOnPhrase)),
          "FindSignOnPhrase is not the first place of the phrase");
  return 0;
}
