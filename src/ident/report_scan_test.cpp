// The reader passes runs of plain lines by a block at a time instead of
// taking them line by line. These cases hold it to what taking every line
// with ReadReportLine and TakeSignOnTail gives: the same tail, and the same
// bytes asked of the report.

#include <gtest/gtest.h>

#include <string>

#include "common/standin.h"
#include "ident/report.h"
#include "ident/report_standin.h"

namespace {

const std::string Path = "C:\\kit\\1.log";

struct Outcome {
  std::string Tail;
  std::size_t Delivered = 0;
  bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& outcome, std::ostream* out) {
  *out << "tail \"" << outcome.Tail << "\" after " << outcome.Delivered << " bytes";
}

void Serve(const std::string& bytes, std::size_t blockSize) {
  ResetStandIns();
  Report().Bytes = bytes;
  if (blockSize != 0) Report().BlockSize = blockSize;
}

Outcome ReadWhole(const std::string& bytes, std::size_t blockSize) {
  Serve(bytes, blockSize);
  ReportFile report;
  Outcome outcome{ReadSignOnTail(Path, report).Text, 0};
  outcome.Delivered = ReportBytesDelivered();
  CloseReport(report);
  return outcome;
}

Outcome ReadEveryLine(const std::string& bytes, std::size_t blockSize) {
  Serve(bytes, blockSize);
  ReportFile report;
  Outcome outcome;
  if (!OpenReport(Path, report)) return outcome;
  ReportReader reader;
  reader.File = &report;
  ReportLine line;
  for (bool goOn = true; goOn;) {
    goOn = ReadReportLine(reader, line);
    if (const auto tail = TakeSignOnTail(line.Text)) outcome.Tail = tail->Text;
  }
  outcome.Delivered = ReportBytesDelivered();
  CloseReport(report);
  return outcome;
}

// A fixed generator, so that a failure can be replayed.
struct Random {
  unsigned long long State;
  unsigned Below(unsigned bound) {
    State = State * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<unsigned>((State >> 33) % bound);
  }
};

// Characters that come near to the phrase, or that the line rules treat
// apart, are frequent on purpose.
char AnyCharacter(Random& random) {
  static const char Near[] = "Sign-On Message\r\0\xFF\x80 e";
  return random.Below(3) ? Near[random.Below(sizeof Near - 1)]
                         : static_cast<char>('!' + random.Below(90));
}

// One line with its line end: mostly short, some near or past 1023
// characters, some holding the phrase, with its end or a NUL after it.
std::string AnyLine(Random& random) {
  static const unsigned Lengths[] = {0, 1, 15, 16, 40, 120, 1021, 1022, 1023, 1024, 1025};
  const unsigned kind = random.Below(40);
  std::size_t length = kind < 3 ? Lengths[random.Below(std::size(Lengths))] : random.Below(90);
  std::string line;
  for (std::size_t i = 0; i < length; ++i) line += AnyCharacter(random);
  if (kind >= 30) {
    // At the line's end, the phrase decides the tail alone.
    const std::size_t at =
        random.Below(2) ? line.size() : random.Below(static_cast<unsigned>(line.size() + 1));
    line.insert(at, kind == 39 ? "Sign-On Messag" : "Sign-On Message");
  }
  static const char* const Ends[] = {"\n", "\r\n", "\r\n", "\r\r\n", "\r\n", "\n"};
  return line + (random.Below(2000) == 0 ? "\x1A" : Ends[random.Below(std::size(Ends))]);
}

TEST(ReadSignOnTail, AgreesWithTakingEveryLine) {
  const std::size_t BlockSizes[] = {0, 4096, 1000, 37};
  for (unsigned seed = 1; seed <= 60; ++seed) {
    Random random{seed};
    std::string bytes;
    const std::size_t size = random.Below(150 * 1024);
    while (bytes.size() < size) bytes += AnyLine(random);
    for (const std::size_t blockSize : BlockSizes) {
      SCOPED_TRACE("seed " + std::to_string(seed) + ", blocks of " + std::to_string(blockSize));
      EXPECT_EQ(ReadWhole(bytes, blockSize), ReadEveryLine(bytes, blockSize));
    }
  }
}

// Plain lines of `length` characters, then a line or two of other lengths,
// so that the next line starts at `at`.
std::string LinesUpTo(std::size_t at, std::size_t length) {
  std::string line;
  while (line.size() < ReportLineLimit) line += "Sign-Off Message ";
  std::string bytes;
  const std::string plain = line.substr(0, length) + "\r\n";
  while (bytes.size() + 2 * plain.size() <= at) bytes += plain;
  const std::size_t rest = at - bytes.size() - 2;
  if (rest <= ReportLineLimit) return bytes + line.substr(0, rest) + "\r\n";
  return bytes + line.substr(0, rest / 2) + "\r\n" + line.substr(0, rest - rest / 2 - 2) + "\r\n";
}

// The phrase at every place around the end of the reader's first block: cut
// by the block's end, ending right at it, or just inside, in the middle of
// its line or at its end, after plain lines of lengths up to the line limit.
TEST(ReadSignOnTail, FindsThePhraseAtEveryPlaceNearABlockEdge) {
  const struct {
    std::string line;
    std::string tail;
  } signOns[] = {
      {"Sign-On Message ABCDEFGHIJKLMNOP\r\n", "ABCDEFGHIJKLMNOP"},
      {"0123456789Sign-On Message\r\n", "9Sign-On Message"},
  };
  for (const auto& signOn : signOns) {
    for (const std::size_t length : {7u, 100u, 1022u, 1023u}) {
      for (std::size_t at = ReportBlockSize - 50; at <= ReportBlockSize + 8; ++at) {
        SCOPED_TRACE(signOn.tail + " after lines of " + std::to_string(length) + ", line at " +
                     std::to_string(at));
        const std::string bytes = LinesUpTo(at, length) + signOn.line + "end\r\n";
        ASSERT_EQ(bytes.find(signOn.line), at);
        const Outcome whole = ReadWhole(bytes, 0);
        EXPECT_EQ(whole, ReadEveryLine(bytes, 0));
        EXPECT_EQ(whole.Tail, signOn.tail);
      }
    }
  }
}

// A line whose LF stands 1024 bytes after its start is whole only when the
// byte before the LF is a CR: 1023 characters and CR LF. With the CR a byte
// earlier the line holds 1024 characters (a CR that no LF follows is one),
// is cut, and ends the reading before the sign-on line after it.
TEST(ReadSignOnTail, ALineIsWholeAt1023CharactersOnlyWithItsCrLast) {
  const std::string plain = "Plain line of the report\r\n";
  const std::string signOn = "Sign-On Message ABCDEFGHIJKLMNOP\r\n";
  const struct {
    const char* name;
    std::string line;
    std::string tail;
  } cases[] = {
      {"1023 characters, CR LF", std::string(1023, 'x') + "\r\n", "ABCDEFGHIJKLMNOP"},
      {"1022 characters, CR, one more, LF", std::string(1022, 'x') + "\rx\n", ""},
  };
  for (const auto& c : cases) {
    std::string bytes;
    for (int i = 0; i < 3; ++i) bytes += plain;
    bytes += c.line;
    bytes += signOn;
    for (const std::size_t blockSize : {0u, 4096u}) {
      SCOPED_TRACE(std::string(c.name) + ", blocks of " + std::to_string(blockSize));
      const Outcome whole = ReadWhole(bytes, blockSize);
      EXPECT_EQ(whole.Tail, c.tail);
      EXPECT_EQ(whole, ReadEveryLine(bytes, blockSize));
    }
  }
}

}  // namespace
