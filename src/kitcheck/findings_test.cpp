/*
 * Pins how Quote treats plain text, backslash and quote, control and non-ASCII bytes, and empty
 * text.
 */
#include "kitcheck/findings.h"

#include <gtest/gtest.h>

namespace {

TEST(Quote, EscapesWhatTheConsoleWouldHide) {
  EXPECT_EQ(Quote("SAMPLE-012 ABCDE"), "\"SAMPLE-012 ABCDE\"");
  EXPECT_EQ(Quote("a\\b\"c"), "\"a\\\\b\\\"c\"");
  EXPECT_EQ(Quote("tail\r\n\t\x1A\x7F\xFF"), "\"tail\\r\\n\\t\\x1A\\x7F\\xFF\"");
  EXPECT_EQ(Quote(""), "\"\"");
}

}  // namespace
