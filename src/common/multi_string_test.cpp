#include "common/multi_string.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Entries = std::vector<std::string>;

TEST(MultiString, WalksToTheFirstEmptyStringAndNeverPastTheBuffer) {
  struct Case {
    const char* name;
    std::string bytes;  // the whole buffer, exactly as long as given
    Entries entries;
  };
  const Case cases[] = {
      {"empty list", std::string(8, '\0'), {}},
      {"two entries", std::string("ab\0c\0\0zz\0\0", 10), {"ab", "c"}},
      {"an empty string ends the list", std::string("a\0\0b\0\0", 6), {"a"}},
      {"last entry fills the buffer", std::string("a\0bc\0", 5), {"a", "bc"}},
      {"unended string ends the list", std::string("a\0bcd", 5), {"a"}},
      {"no NUL at all", std::string("abcd", 4), {}},
      {"zero capacity", std::string(), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An exactly sized heap copy, so ASan sees any read past its end.
    std::vector<char> buffer(c.bytes.begin(), c.bytes.end());
    EXPECT_EQ(ListEntries(std::span<const char>(buffer.data(), buffer.size())), c.entries);
  }
}

}  // namespace
