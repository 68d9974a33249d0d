#include <gtest/gtest.h>

#include <limits>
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
// 32 bytes: a phrase of 15 characters, a blank and 16 letters. A tail is the last 16 characters of
// a sign-on line, here exactly Letters. No letter repeats, so a tail shifted by even one character
// fails to match.
const std::string SignOn = "Sign-On Message " + Letters;
const std::string OtherSignOn = "Sign-On Message 0123456789abcdef";

// Every table runs with these most-bytes-per-read, so that each line edge,
// CR LF and cut falls across a block edge somewhere; 0 stands for whole
// blocks as the reader asks for them.
const std::size_t BlockSizes[] = {1, 2, 3, 7, 1023, 1024, 1025, 4096, 0};

// The reset comes first, so that a block size or failure offset set for one case can't leak into
// the next. A block size of 0 keeps the default, the largest size_t, which shortens no read.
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
  // 64 lines of 1023 bytes make 65472, and the last line of 31 brings them to 65503. Each line
  // must stay within 1023 characters, or the reading would end before it reached the bytes under
  // test.
  std::string filler;
  for (int i = 0; i < 64; ++i) filler += std::string(1022, 'f') + "\n";
  return filler + std::string(30, 'g') + "\n";
}

// A line gives a tail when it holds the exact phrase and at least 16 characters, wherever in the
// line the phrase stands. Only the CR right before an LF belongs to the line end. A NUL ends the
// text that is searched, yet it and what follows still count towards the line's length. A line
// past 1023 characters is cut there, may still give a tail, and ends the reading, as 0x1A does.
TEST(ReadSignOnTail, TableOfReports) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string tail;
  };
  // The longest line that is still whole. Cases that add one more character to it expect the
  // sign-on line after it to go unread.
  const std::string longest(1023, 'x');
  std::string plain;
  for (int i = 0; i < 40; ++i) plain += "plain line " + std::to_string(i) + "\r\n";
  // Two cases by their numbers: "Sign-On Message 1234" has 20 characters, so its first 4 drop out
  // and "-On Message 1234" is left. In the cut line, 15 + 992 + 16 = 1023, so Letters just fits, Z
  // is the 1024th character, and the other sign-on line is not reached.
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
      // The same limits where plain lines come first, which the reader passes
      // a run at a time, and where the first block is behind.
      {"line of 1024 after plain lines", plain + longest + "y\n" + SignOn + "\n", ""},
      {"line of 1023 then LF after plain lines", plain + longest + "\n" + SignOn + "\n", Letters},
      {"line of 1023 then CR LF after plain lines", plain + longest + "\r\n" + SignOn + "\n", Letters},
      {"1024th character a lone CR after plain lines", plain + longest + "\ry\n" + SignOn + "\n", ""},
      {"line of 1024 after the first block", FillerBeforeBlockEdge() + longest + "y\n" + SignOn + "\n", ""},
      {"tail before a line of 1024 after the first block",
       SignOn + "\n" + FillerBeforeBlockEdge() + longest + "yy\n" + OtherSignOn + "\n", Letters},
  };
  for (const Case& c : cases) {
    for (const std::size_t blockSize : BlockSizes) {
      SCOPED_TRACE(std::string(c.name) + ", blocks of " + std::to_string(blockSize));
      EXPECT_EQ(ReadTail(c.bytes, blockSize), c.tail);
    }
  }
}

// The last line comes together with false, so a caller has to use the line before it looks at the
// result. "a\n" gives "a" with true and then an empty line with false; an empty report gives just
// that empty line.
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
      // The reader only points at the report, which therefore has to be open already and to
      // outlive it.
      reader.File = &report;
      ReportLine line;
      Lines lines;
      bool goOn = true;
      while (goOn) {
        goOn = ReadReportLine(reader, line);
        // The text is terminated even when the line holds NULs of its own, as in "a\0b", so Length
        // and not the first NUL says where the line ends.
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
  // With one byte per read, the count shows exactly how far the reader went; larger blocks would
  // bring in later bytes as well. A cut line takes 1023 characters and the one that proves it too
  // long. The other case takes the 32 bytes of SignOn and the 0x1A.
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
  // Brings the report to 200032 bytes. Three blocks of 65536 take 196608 of them, and the fourth
  // read gets the remaining 3424, this line among them. The reader asks for a full block each
  // time, however little is left.
  Report().Bytes += SignOn;
  ReportFile report;
  EXPECT_STREQ(ReadSignOnTail(Path, report).Text, Letters.c_str());
  // Four blocks with bytes, then the read that finds the end.
  EXPECT_EQ(ReportReadCapacities(), std::vector<std::size_t>(5, ReportBlockSize));
}

TEST(ReadSignOnTail, FailedReadEndsTheReport) {
  ResetStandIns();
  Report().Bytes = SignOn + "\n" + OtherSignOn + "\n";
  // Offset 37: the first line and its LF take 33 bytes, so only "Sign" of the second line arrives.
  // That piece holds no phrase, and the tail already found stands.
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
  // The log also shows that reading without an earlier stamp neither stamps the report nor seeks
  // in it.
  EXPECT_EQ(StandInCalls(), (std::vector<std::string>{"OpenReport(" + Path + ")", "CloseReport(open)"}));
}

TEST(ReadSignOnTail, MissingReportGivesAnEmptyTailAtOnce) {
  ResetStandIns();
  Report().Opens = false;
  // A sign-on line is there to be served, so the empty tail can only come from the failed open.
  Report().Bytes = SignOn;
  ReportFile report;
  EXPECT_STREQ(ReadSignOnTail(Path, report).Text, "");
  EXPECT_EQ(report.Native, nullptr);
  EXPECT_TRUE(ReportReadCapacities().empty());
  EXPECT_EQ(StandInCalls(), std::vector<std::string>{"OpenReport(" + Path + ")"});
}

TEST(ReadSignOnTail, LeavesUnreadAReportTheQueryDidNotWrite) {
  // 34 is the length of SignOn with its CR LF. In the first case the open report has the same
  // write time and size, which is enough to leave it unread: the fingerprint 77 is not checked
  // against the bytes, as none are delivered.
  const ReportStamp before{true, true, 5000, 34, 77};
  struct Case {
    const char* name;
    ReportStamp beforeQuery;
    ReportStamp opened;
  };
  // In the last case the time and size look new, but without a known earlier state nothing shows
  // that this query wrote the report, so it counts for nothing.
  const Case cases[] = {
      {"the earlier report, unchanged", before, {true, true, 5000, 34}},
      {"the open report can't be stamped", before, {}},
      {"what stood there before is not known", {}, {true, true, 9999, 80}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetStandIns();
    Report().Bytes = SignOn + "\r\n";
    Report().Stamp = c.opened;
    ReportFile report;
    EXPECT_STREQ(ReadSignOnTail(Path, c.beforeQuery, report).Text, "");
    EXPECT_EQ(ReportBytesDelivered(), 0u);
    // Left unread, but open like any other until the pass ends.
    EXPECT_NE(report.Native, nullptr);
    CloseReport(report);
  }
}

// One pass over a report that stood there before the query: its stamp is
// taken on `before`, the query leaves `after`, with a new write time or
// not, and the report is read in blocks of at most `blockSize` bytes.
std::string ReadAfterQuery(const std::string& before, const std::string& after, bool newTime,
                           std::size_t blockSize = 0) {
  ResetStandIns();
  Report().PathStamp = {true, true, 5000, before.size()};
  Report().Stamp = {true, true, 5000, before.size()};
  Report().Bytes = before;
  if (blockSize != 0) Report().BlockSize = blockSize;
  // Has to run while Bytes still holds `before`, because the fingerprint is taken from the bytes
  // served now. There is no reset after it, so the call log covers both the stamping and the
  // reading.
  const ReportStamp stamp = StampReportPath(Path);
  // The size follows `after`, so that stamp and contents agree. With the same write time, only a
  // different size can show that the report was written.
  Report().Stamp = {true, true, newTime ? 5001u : 5000u, after.size()};
  Report().Bytes = after;
  ReportFile report;
  std::string tail = ReadSignOnTail(Path, stamp, report).Text;
  CloseReport(report);
  return tail;
}

// A report left by a run on another machine, naming that machine's card.
const std::string Earlier = "Flasher report\r\n" + OtherSignOn + "\r\nDone.\r\n";
const std::string OtherTail = "0123456789abcdef";
const std::string ErrorLine = "ERROR: the adapter could not be read.\r\n";

// If the report grew and the earlier bytes still stand at its front, only lines that start at or
// after the earlier size count. If it was otherwise rewritten, all its lines count, and an old
// sign-on line gives OtherTail. With time and size both unchanged, nothing counts.
TEST(ReadSignOnTail, CountsOnlyTheSignOnLinesThisQueryWrote) {
  struct Case {
    const char* name;
    std::string before;
    std::string after;
    bool newTime;
    std::string tail;
  };
  const std::string unended = "Flasher report\r\n" + OtherSignOn;
  // In `unended` the sign-on line starts at offset 16, before the earlier size of 48, so it stays
  // out. "Done.\r" has 6 bytes and the line added after its LF starts at 7, so it counts. Where
  // the last earlier byte changed, 56 of the 57 bytes match and a CR stands for the LF, which is
  // enough to make the whole report count.
  const Case cases[] = {
      {"added an error line", Earlier, Earlier + ErrorLine, true, ""},
      {"added a sign-on line", Earlier, Earlier + SignOn + "\r\n", true, Letters},
      {"added a sign-on line in the same tick", Earlier, Earlier + SignOn + "\r\n", false, Letters},
      {"added a sign-on line and an error line", Earlier, Earlier + SignOn + "\r\n" + ErrorLine, true, Letters},
      // The earlier sign-on line that the addition ends still starts in the
      // earlier bytes, and so does a sign-on line joined to it.
      {"added a line end and an error line after an unended line", unended, unended + "\r\n" + ErrorLine,
       true, ""},
      {"added a sign-on line to an unended line of one character", "Flasher report\r\n-",
       "Flasher report\r\n-" + SignOn, true, ""},
      {"added the LF of a CR LF, then a sign-on line", "Done.\r", "Done.\r\n" + SignOn, true, Letters},
      {"added to an empty report", "", SignOn + "\r\n", true, Letters},
      {"rewritten shorter", Earlier, SignOn + "\r\n", true, Letters},
      {"rewritten shorter in the same tick", Earlier, SignOn + "\r\n", false, Letters},
      {"rewritten longer, other first bytes", Earlier, SignOn + "\r\n" + std::string(Earlier.size(), '-'),
       true, Letters},
      {"rewritten longer, the last earlier byte changed", Earlier,
       Earlier.substr(0, Earlier.size() - 1) + "\r\n" + ErrorLine, true, OtherTail},
      {"rewritten with the same bytes", Earlier, Earlier, true, OtherTail},
      {"rewritten as long, other bytes", Earlier,
       SignOn + "\r\n" + std::string(Earlier.size() - SignOn.size() - 4, '-') + "\r\n", true, Letters},
      {"left as it was", Earlier, Earlier, false, ""},
  };
  for (const Case& c : cases) {
    for (const std::size_t blockSize : BlockSizes) {
      SCOPED_TRACE(std::string(c.name) + ", blocks of " + std::to_string(blockSize));
      EXPECT_EQ(ReadAfterQuery(c.before, c.after, c.newTime, blockSize), c.tail);
    }
  }
}

// More than 128 KiB of earlier lines, with the other card's sign-on line
// near the end.
std::string LargeEarlierReport() {
  // Lines of 46 bytes run to 307234, and the last two lines bring the report to 307310 bytes. The
  // sign-on line starts 76 bytes before the end, inside the last 64 KiB.
  std::string bytes;
  while (bytes.size() < 300 * 1024) bytes += "Progress line of an earlier run, 0123456789.\r\n";
  return bytes + OtherSignOn + "\r\n" + std::string(40, '.') + "\r\n";
}

TEST(ReadSignOnTail, FingerprintsALargeReportByItsFirstAndLastBlocks) {
  const std::string earlier = LargeEarlierReport();
  const std::size_t sample = 64 * 1024;
  // No '#' occurs in the earlier report, so each call really changes a byte. The error line makes
  // the report longer, which leaves it to the fingerprint to tell an addition from a rewrite.
  const auto changedAt = [&](std::size_t at) {
    std::string bytes = earlier;
    bytes[at] = '#';
    return bytes + ErrorLine;
  };
  struct Case {
    const char* name;
    std::string after;
    std::string tail;
  };
  // The changed offsets lie right at the block edges: 65535 is the last byte of the first block,
  // 241774 the first byte of the last block, and 65536 the first byte that belongs to neither.
  const Case cases[] = {
      {"added a sign-on line", earlier + SignOn + "\r\n", Letters},
      {"added an error line", earlier + ErrorLine, ""},
      {"the first block changed", changedAt(sample - 1), OtherTail},
      {"the last block changed", changedAt(earlier.size() - sample), OtherTail},
      // Between the blocks a change is not seen: the report counts as added
      // to, and only this query's lines can decide.
      {"a byte between the blocks changed", changedAt(sample), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReadAfterQuery(earlier, c.after, true), c.tail);
    // Before the query two blocks were read; after it the same two, then the
    // whole report once.
    EXPECT_EQ(ReportBytesDelivered(), 2 * sample + c.after.size());
    // The first six calls come from StampReportPath, the other six from the reading and the close.
    // The last SeekReport(0) goes back to the top once the fingerprint is taken; without it the
    // reading would go on from where the last block ended.
    const std::vector<std::string> expected = {
        "StampReportEntry(" + Path + ")", "OpenReport(" + Path + ")", "StampOpenReport()", "SeekReport(0)",
        "SeekReport(" + std::to_string(earlier.size() - sample) + ")", "CloseReport(open)",
        "OpenReport(" + Path + ")", "StampOpenReport()", "SeekReport(0)",
        "SeekReport(" + std::to_string(earlier.size() - sample) + ")", "SeekReport(0)", "CloseReport(open)"};
    EXPECT_EQ(StandInCalls(), expected);
  }
}

TEST(StampReportPath, OpensOnlyAReportThatStandsThereAndClosesIt) {
  ResetStandIns();
  Report().PathStamp = {true, false, 0, 0};
  EXPECT_FALSE(StampReportPath(Path).Present);
  EXPECT_TRUE(StampReportPath(Path).Known);
  Report().PathStamp = {};
  EXPECT_FALSE(StampReportPath(Path).Known);
  EXPECT_EQ(StandInCalls(), std::vector<std::string>(3, "StampReportEntry(" + Path + ")"));

  ResetStandIns();
  // The entry's write time, 7, differs from the open file's, 5000, so that the check below can
  // tell which of them the stamp carries.
  Report().PathStamp = {true, true, 7, 1};
  Report().Stamp = {true, true, 5000, 1};
  Report().Bytes = "a";
  const ReportStamp stamp = StampReportPath(Path);
  EXPECT_TRUE(stamp.Known && stamp.Present);
  EXPECT_EQ(stamp.WriteTime, 5000u);  // the open file's, with its bytes
  EXPECT_EQ(stamp.Fingerprint, 0xaf63dc4c8601ec8cu);  // FNV-1a 64 of "a"
  EXPECT_EQ(StandInCalls(), (std::vector<std::string>{"StampReportEntry(" + Path + ")", "OpenReport(" + Path + ")",
                                                      "StampOpenReport()", "SeekReport(0)", "CloseReport(open)"}));
}

TEST(ReadSignOnTail, AFingerprintThatCantBeTakenCountsAgainstTheReport) {
  struct Case {
    const char* name;
    ReportSettings before;
    std::size_t failAfterQuery;  // reads fail from here on after the query
  };
  const std::size_t never = std::numeric_limits<std::size_t>::max();
  ReportSettings readFails;
  readFails.FailAt = 10;
  ReportSettings cantOpen;
  cantOpen.Opens = false;
  ReportSettings noStamp;
  noStamp.Stamp = {};
  // The same addition gives Letters in CountsOnlyTheSignOnLinesThisQueryWrote, where both
  // fingerprints can be taken. Here one of them can't, so nothing tells old lines from new ones
  // and the tail has to be empty.
  const Case cases[] = {
      {"a read fails before the query", readFails, never},
      {"there, but can't be opened before the query", cantOpen, never},
      {"no stamp of the open report before the query", noStamp, never},
      {"a read of the earlier bytes fails after the query", ReportSettings{}, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetStandIns();
    // Replaces all the settings at once, so the path stamp and the bytes have to be set after it.
    Report() = c.before;
    Report().PathStamp = {true, true, 5000, Earlier.size()};
    // Skipped for `noStamp`, which would otherwise get back the stamp it is meant to lack.
    if (c.before.Stamp.Known) Report().Stamp = {true, true, 5000, Earlier.size()};
    Report().Bytes = Earlier;
    const ReportStamp stamp = StampReportPath(Path);
    // Back to the defaults, so that a failure set up before the query can act only through the
    // stamp it left behind.
    Report() = ReportSettings{};
    Report().FailAt = c.failAfterQuery;
    Report().Bytes = Earlier + SignOn + "\r\n";
    Report().Stamp = {true, true, 5001, Report().Bytes.size()};
    ReportFile report;
    EXPECT_STREQ(ReadSignOnTail(Path, stamp, report).Text, "");
    EXPECT_NE(report.Native, nullptr);
    CloseReport(report);
  }
}

}  // namespace
