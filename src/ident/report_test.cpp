#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "common/standin.h"
#include "ident/report.h"
#include "ident/report_standin.h"

namespace {

using namespace std::string_literals;

const std::string Path = "C:\\kit\\1.log";
const std::string Letters = "ABCDEFGHIJKLMNOP";
const std::string SignOn = "Sign-On Message " + Letters;
const std::string OtherSignOn = "Sign-On Message 0123456789abcdef";

// Every table runs with these most-bytes-per-read, so that each line edge,
// CR LF and cut falls across a block edge somewhere; 0 stands for whole
// blocks as the reader asks for them.
const std::size_t BlockSizes[] = {1, 2, 3, 7, 1023, 1024, 1025, 4096, 0};

void Serve(const std::string& bytes, std::size_t blockSize) {
  ResetStandIns();
  Report().Bytes = bytes;
  if (blockSize != 0) Report().BlockSize = blockSize;
}

std::string ReadTail(const std::string& bytes, std::size_t blockSize) {
  Serve(bytes, blockSize);
  ReportFile report;
  const SignOnTail tail = ReadSignOnTail(Path, report);
  CloseReport(report);
  return tail.Text;
}

// 65503 bytes of lines, so that a CR LF line of 34 bytes after them has its
// CR as the last byte of the reader's first 64 KiB block.
std::string FillerBeforeBlockEdge() {
  std::string filler;
  for (int i = 0; i < 64; ++i) filler += std::string(1022, 'f') + "\n";
  return filler + std::string(30, 'g') + "\n";
}

TEST(ReadSignOnTail, TableOfReports) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string tail;
  };
  const std::string longest(1023, 'x');
  const Case cases[] = {
      {"phrase, blank and 16 letters", SignOn + "\n", Letters},
      {"last line without a line end", "x\n" + SignOn, Letters},
      {"CR LF line ends", "x\r\n" + SignOn + "\r\ny\r\n", Letters},
      {"later sign-on line wins", SignOn + "\n" + OtherSignOn + "\n", "0123456789abcdef"},
      {"tail stays after other lines", SignOn + "\nSign-On\nx\n\n", Letters},
      {"CR CR LF keeps the first CR", "Sign-On Message ABCDEFGHIJKLMNO\r\r\n", "ABCDEFGHIJKLMNO\r"},
      {"lone CR is a character", SignOn + "\r0123\n", "FGHIJKLMNOP\r0123"},
      {"CR at the end of the report", SignOn + "\r", "BCDEFGHIJKLMNOP\r"},
      {"trailing blanks kept", "Sign-On Message ABCDEFGHIJKLMN  \n", "ABCDEFGHIJKLMN  "},
      {"tab kept", "\tSign-On Message\n", "\tSign-On Message"},
      {"other letter case", "Sign-on Message " + Letters + "\n", ""},
      {"two blanks", "Sign-On  Message " + Letters + "\n", ""},
      {"no hyphen", "SignOn Message " + Letters + "\n", ""},
      {"phrase and one character", "Sign-On Message!\n", "Sign-On Message!"},
      {"one character and phrase", "xSign-On Message\n", "xSign-On Message"},
      {"phrase alone gives no tail", "Sign-On Message\n", ""},
      {"phrase alone does not clear an earlier tail", SignOn + "\nSign-On Message\n", Letters},
      {"phrase and five characters", "Sign-On Message 1234\n", "-On Message 1234"},
      {"phrase twice", "Sign-On Message xSign-On Message\n", "xSign-On Message"},
      {"line of 1023 then LF is whole", longest + "\n" + SignOn + "\n", Letters},
      {"line of 1023 then CR LF is whole", longest + "\r\n" + SignOn + "\n", Letters},
      {"line of 1022 and CR CR LF is whole", std::string(1022, 'x') + "\r\r\n" + SignOn, Letters},
      {"line of 1024 ends the reading", longest + "y\n" + SignOn + "\n", ""},
      {"1024th character a lone CR", longest + "\ry\n" + SignOn + "\n", ""},
      {"1024th character the first CR of CR CR LF", longest + "\r\r\n" + SignOn + "\n", ""},
      {"cut line with the phrase",
       "Sign-On Message" + std::string(992, '.') + Letters + "Z\n" + OtherSignOn + "\n", Letters},
      {"tail before a long line stays", SignOn + "\n" + longest + "yy\n" + OtherSignOn, Letters},
      {"0x1A before the sign-on line", "x\n\x1A" + SignOn + "\n", ""},
      {"0x1A right after the tail", SignOn + "\x1A\n" + OtherSignOn + "\n", Letters},
      {"0x1A after a CR", "Sign-On Message ABCDEFGHIJKLMNO\r\x1A\n", "ABCDEFGHIJKLMNO\r"},
      {"NUL before the phrase", "ab\0"s + SignOn + "\n", ""},
      {"NUL after the phrase", SignOn + "\0QRS\n"s, Letters},
      {"NULs count towards 1023", std::string(1024, '\0') + "\n" + SignOn, ""},
      {"1023 NULs are a whole line", std::string(1023, '\0') + "\n" + SignOn, Letters},
      {"bytes 0x80 to 0xFF are characters",
       "\xFF\xFF\n\x80Sign-On Message \xFF" "BCDEFGHIJKLMNO\x80\n", "\xFF" "BCDEFGHIJKLMNO\x80"},
      {"empty report", "", ""},
      {"line ends only", "\n\r\n\n\r\n", ""},
      {"CR LF across the 64 KiB block edge", FillerBeforeBlockEdge() + SignOn + "\r\ny\n", Letters},
  };
  for (const Case& c : cases) {
    for (const std::size_t blockSize : BlockSizes) {
      SCOPED_TRACE(std::string(c.name) + ", blocks of " + std::to_string(blockSize));
      EXPECT_EQ(ReadTail(c.bytes, blockSize), c.tail);
    }
  }
}

TEST(ReadReportLine, SplitsLinesAndSaysWhenToStop) {
  using Lines = std::vector<std::pair<std::string, bool>>;  // text, may go on
  struct Case {
    const char* name;
    std::string bytes;
    Lines lines;
  };
  const Case cases[] = {
      {"empty report", "", {{"", false}}},
      {"line end rules", "a\r\nb\r\r\nc\rd\n\ne", {{"a", true}, {"b\r", true}, {"c\rd", true}, {"", true}, {"e", false}}},
      {"report ending in a line end", "a\n", {{"a", true}, {"", false}}},
      {"NULs kept in the line", "a\0b\n"s, {{"a\0b"s, true}, {"", false}}},
      {"cut at 1023", std::string(1030, 'x') + "\nz\n", {{std::string(1023, 'x'), false}}},
      {"0x1A ends the report", "a\nb\x1A" "c\nd\n", {{"a", true}, {"b", false}}},
  };
  for (const Case& c : cases) {
    for (const std::size_t blockSize : BlockSizes) {
      SCOPED_TRACE(std::string(c.name) + ", blocks of " + std::to_string(blockSize));
      Serve(c.bytes, blockSize);
      ReportFile report;
      ASSERT_TRUE(OpenReport(Path, report));
      ReportReader reader;
      reader.File = &report;
      ReportLine line;
      Lines lines;
      bool goOn = true;
      while (goOn) {
        goOn = ReadReportLine(reader, line);
        ASSERT_EQ(line.Text[line.Length], '\0');
        lines.emplace_back(std::string(line.Text, line.Length), goOn);
      }
      EXPECT_EQ(lines, c.lines);
      // Once it has said stop, it stays stopped.
      EXPECT_FALSE(ReadReportLine(reader, line));
      EXPECT_EQ(line.Length, 0u);
    }
  }
}

TEST(ReadSignOnTail, TakesNothingAfterTheReportEnds) {
  struct Case {
    const char* name;
    std::string bytes;
    std::size_t delivered;  // in blocks of one byte
  };
  const Case cases[] = {
      {"after a cut line", std::string(1024, 'x') + "\n" + SignOn, 1024},
      {"after a 0x1A", SignOn + "\x1A" + OtherSignOn, SignOn.size() + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReadTail(c.bytes, 1);
    EXPECT_EQ(ReportBytesDelivered(), c.delivered);
  }
}

TEST(ReadSignOnTail, ReadsInWholeBlocks) {
  ResetStandIns();
  // 200 lines of 1000 bytes: more than three blocks, less than four.
  for (int i = 0; i < 200; ++i) Report().Bytes += std::string(999, 'x') + "\n";
  Report().Bytes += SignOn;
  ReportFile report;
  EXPECT_STREQ(ReadSignOnTail(Path, report).Text, Letters.c_str());
  // Four blocks with bytes, then the read that finds the end.
  EXPECT_EQ(ReportReadCapacities(), std::vector<std::size_t>(5, ReportBlockSize));
}

TEST(ReadSignOnTail, FailedReadEndsTheReport) {
  ResetStandIns();
  Report().Bytes = SignOn + "\n" + OtherSignOn + "\n";
  Report().FailAt = SignOn.size() + 5;
  ReportFile report;
  EXPECT_STREQ(ReadSignOnTail(Path, report).Text, Letters.c_str());
}

TEST(ReadSignOnTail, LeavesTheReportOpenForTheCaller) {
  ResetStandIns();
  Report().Bytes = SignOn;
  ReportFile report;
  EXPECT_STREQ(ReadSignOnTail(Path, report).Text, Letters.c_str());
  EXPECT_NE(report.Native, nullptr);
  CloseReport(report);
  EXPECT_EQ(StandInCalls(), (std::vector<std::string>{"OpenReport(" + Path + ")", "CloseReport(open)"}));
}

TEST(ReadSignOnTail, MissingReportGivesAnEmptyTailAtOnce) {
  ResetStandIns();
  Report().Opens = false;
  Report().Bytes = SignOn;
  ReportFile report;
  EXPECT_STREQ(ReadSignOnTail(Path, report).Text, "");
  EXPECT_EQ(report.Native, nullptr);
  EXPECT_TRUE(ReportReadCapacities().empty());
  EXPECT_EQ(StandInCalls(), std::vector<std::string>{"OpenReport(" + Path + ")"});
}

TEST(ReadSignOnTail, ReadsOnlyAReportWrittenSinceTheQueryStarted) {
  const ReportStamp before{true, true, 5000, 48};
  struct Case {
    const char* name;
    ReportStamp beforeQuery;
    ReportStamp opened;
    const char* tail;
  };
  const Case cases[] = {
      {"nothing stood there before", NoEarlierReport, {true, true, 5000, 48}, "ABCDEFGHIJKLMNOP"},
      {"the earlier report, unchanged", before, {true, true, 5000, 48}, ""},
      {"rewritten with the same size", before, {true, true, 5001, 48}, "ABCDEFGHIJKLMNOP"},
      {"a line added in the same tick", before, {true, true, 5000, 80}, "ABCDEFGHIJKLMNOP"},
      {"the open report can't be stamped", before, {}, ""},
      {"what stood there before is not known", {}, {true, true, 9999, 80}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetStandIns();
    Report().Bytes = SignOn + "\r\n";
    Report().Stamp = c.opened;
    ReportFile report;
    EXPECT_STREQ(ReadSignOnTail(Path, c.beforeQuery, report).Text, c.tail);
    // An earlier report is left unread, but open like any other until the
    // pass ends.
    if (*c.tail == '\0') {
      EXPECT_EQ(ReportBytesDelivered(), 0u);
    }
    EXPECT_NE(report.Native, nullptr);
    CloseReport(report);
  }
}

}  // namespace
