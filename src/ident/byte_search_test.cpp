#include "ident/byte_search.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

// Searched in a heap block of exactly the text's size: AddressSanitizer
// reports a read past its end.
struct Exact {
  explicit Exact(std::string_view text) : Bytes(text.begin(), text.end()) {}
  std::vector<char> Bytes;
  const char* At(std::size_t found) const { return found == std::string_view::npos ? nullptr : Bytes.data() + found; }
  std::string_view View() const { return {Bytes.data(), Bytes.size()}; }
};

// Every size up to a few vectors, the byte at every place, alone and twice.
TEST(ByteSearch, FindsTheFirstAndLastByteWhereverItStands) {
  for (std::size_t size = 0; size <= 70; ++size) {
    for (std::size_t first = 0; first <= size; ++first) {
      for (std::size_t second : {first, first + 1, size - 1}) {
        std::string text(size, 'x');
        if (first < size) text[first] = '\n';
        if (second < size && second >= first) text[second] = '\n';
        const Exact buffer(text);
        SCOPED_TRACE(testing::Message() << "size " << size << ", at " << first << " and " << second);
        ASSERT_EQ(FindByte(buffer.Bytes.data(), size, '\n'), buffer.At(buffer.View().find('\n')));
        ASSERT_EQ(FindLastByte(buffer.Bytes.data(), size, '\n'), buffer.At(buffer.View().rfind('\n')));
      }
    }
  }
}

// Bytes above 0x7F and next to the one looked for must not be taken for it.
TEST(ByteSearch, TellsNeighbouringValuesApart) {
  const std::string text = std::string("\x19\x1B\x80\xFF\x1A\x9A\x0B\x09", 8) + std::string(20, '\x1B') + "\x1A";
  const Exact buffer(text);
  EXPECT_EQ(FindByte(buffer.Bytes.data(), text.size(), '\x1A'), buffer.Bytes.data() + 4);
  EXPECT_EQ(FindLastByte(buffer.Bytes.data(), text.size(), '\x1A'), buffer.Bytes.data() + text.size() - 1);
  EXPECT_EQ(FindByte(buffer.Bytes.data(), text.size(), '\n'), nullptr);
  EXPECT_EQ(FindLastByte(buffer.Bytes.data(), text.size(), '\xFE'), nullptr);
}

TEST(ByteSearch, FindsThePhraseOnlyWhole) {
  const std::string phrase(SignOnPhrase);
  for (std::size_t size = 0; size <= 80; ++size) {
    for (std::size_t at = 0; at + phrase.size() <= size + 3; ++at) {
      std::string text(size, '-');
      // Decoys before the real one: the first and last letters 14 bytes
      // apart, and the phrase one letter short at either end.
      if (size > 20) text.replace(0, 15, "Sxxxxxxxxxxxxxe");
      if (size > 35) text.replace(16, 14, phrase.substr(0, 14));
      if (size > 50) text.replace(31, 14, phrase.substr(1));
      text.replace(std::min(at, size), phrase.size(), phrase);
      text.resize(size);  // may cut the phrase at the end
      const Exact buffer(text);
      SCOPED_TRACE(testing::Message() << "size " << size << ", at " << at);
      ASSERT_EQ(FindSignOnPhrase(buffer.Bytes.data(), size), buffer.At(buffer.View().find(SignOnPhrase)));
    }
  }
}

}  // namespace
