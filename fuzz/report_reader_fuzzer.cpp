// The report reader on arbitrary reports, served in blocks of sizes that
// the input chooses, with an optional failing read. The report's platform
// operations are defined here, as a seam that records every read.
//
// Input: one byte n, then n % 8 + 1 block sizes (one byte each, 0 standing
// for a whole 64 KiB block, cycled through read by read), then a flag byte
// and two bytes of the offset at which reads start to fail (when the flag's
// low bit is set), two bytes of the size of the report that stood there
// before the query (when the flag's second bit is set; taken modulo the
// report's size + 1), then the report's bytes.
//
// Checked against a plain byte-by-byte reading of the line rules: every line
// ReadReportLine gives, with its place, its length and whether reading may go
// on; that it stays stopped and reads no more once it has said stop, that no
// read is asked for after a block that held a 0x1A, and that ReadSignOnTail's
// tail is the tail the rules give: empty, or the last 16 characters of the
// last sign-on line the reading reaches. With an earlier report, the query
// added the rest of the bytes to it (or, adding nothing, wrote it anew): the
// tail is that of the last sign-on line that starts in the added bytes (of
// any, when nothing was added), and empty when the earlier bytes could not
// be read for their fingerprint.

#include <cstring>
#include <memory>

#include "fuzz_support.h"
#include "ident/report.h"

namespace {

constexpr std::string_view Phrase = "Sign-On Message";

// The seam's report and what has been asked of it.
struct Served {
  std::string Bytes;
  std::vector<std::size_t> BlockSizes;
  std::size_t FailAt = std::string::npos;
  std::size_t Delivered = 0;
  std::size_t Reads = 0;
  bool DeliveredEnd = false;  // a block held a 0x1A
  bool WatchEnd = true;       // a read after such a block breaks a rule
  ReportStamp Stamp;
  bool Open = false;
} served;

int openReport;

}  // namespace

bool OpenReport(const std::string&, ReportFile& report) {
  served.Open = true;
  served.Delivered = served.Reads = 0;
  served.DeliveredEnd = false;
  report.Native = &openReport;
  return true;
}

std::size_t ReadReportBytes(ReportFile& report, char* buffer, std::size_t capacity) {
  Require(report.Native == &openReport && served.Open, "a read of a report that is not open");
  Require(!served.DeliveredEnd || !served.WatchEnd, "a read after a block that held the report's 0x1A");
  const std::size_t size = served.BlockSizes[served.Reads % served.BlockSizes.size()];
  ++served.Reads;
  const std::size_t limit = std::min(served.Bytes.size(), served.FailAt);
  if (served.Delivered >= limit) return 0;
  const std::size_t count = std::min({capacity, size, limit - served.Delivered});
  std::memcpy(buffer, served.Bytes.data() + served.Delivered, count);
  served.DeliveredEnd = std::memchr(buffer, 0x1A, count) != nullptr;
  served.Delivered += count;
  return count;
}

void CloseReport(ReportFile& report) {
  served.Open = false;
  report.Native = nullptr;
}

bool SeekReport(ReportFile& report, std::uint64_t offset) {
  Require(report.Native == &openReport && served.Open, "a seek in a report that is not open");
  served.Delivered = static_cast<std::size_t>(offset);
  served.DeliveredEnd = false;
  return true;
}

ReportStamp StampReportEntry(const std::string&) { return {true, true, 0, 0, 0}; }
ReportStamp StampOpenReport(ReportFile&) { return served.Stamp; }

namespace {

struct Line {
  std::string Text;
  bool GoOn;
  std::size_t Start;
};

// The line rules read plainly, one byte at a time, on the report as far as
// it can be read: up to a failing read and up to its first 0x1A.
std::vector<Line> ExpectedLines(std::string_view bytes) {
  bytes = bytes.substr(0, bytes.find('\x1A'));
  std::vector<Line> lines;
  std::size_t i = 0;
  for (;;) {
    std::string text;
    const std::size_t start = i;
    for (;;) {
      if (i == bytes.size()) {
        lines.push_back({text, false, start});
        return lines;
      }
      if (bytes[i] == '\n' || (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')) {
        i += bytes[i] == '\n' ? 1 : 2;
        break;
      }
      if (text.size() == ReportLineLimit) {  // a 1024th character: cut
        lines.push_back({text, false, start});
        return lines;
      }
      text += bytes[i++];
    }
    lines.push_back({text, true, start});
  }
}

// The tail of the last sign-on line that starts at `from` or later.
std::string ExpectedTail(const std::vector<Line>& lines, std::size_t from = 0) {
  std::string tail;
  for (const Line& line : lines) {
    if (line.Start < from) continue;
    const std::string text = line.Text.substr(0, line.Text.find('\0'));
    if (text.find(Phrase) != std::string::npos && text.size() >= 16) {
      tail = text.substr(text.size() - 16);
    }
  }
  return tail;
}

void CheckLines(const std::vector<Line>& expected) {
  ReportFile report;
  OpenReport("1.log", report);
  // On the heap, so that AddressSanitizer sees a step past the block.
  const std::unique_ptr<ReportReader> reader(new ReportReader);
  reader->File = &report;
  const std::unique_ptr<ReportLine> line(new ReportLine);
  for (const Line& want : expected) {
    const bool goOn = ReadReportLine(*reader, *line);
    Require(line->Length <= ReportLineLimit && line->Text[line->Length] == '\0',
            "a line longer than 1023 characters or not ended by a NUL");
    Require(std::string(line->Text, line->Length) == want.Text, "a line differs from the rules");
    Require(goOn == want.GoOn, "go on or stop differs from the rules");
    Require(line->Start == want.Start, "a line's place differs from the rules");
  }
  // Stopped for good: nothing more is read or given.
  const std::size_t reads = served.Reads;
  for (int again = 0; again < 2; ++again) {
    Require(!ReadReportLine(*reader, *line) && line->Length == 0 && line->Text[0] == '\0',
            "a line after the reader said stop");
  }
  Require(served.Reads == reads, "a read after the reader said stop");
  CloseReport(report);
}

void CheckTail(const std::string& expected) {
  ReportFile report;
  const SignOnTail tail = ReadSignOnTail("1.log", report);
  Require(report.Native == &openReport, "the report was not left open for the caller");
  CloseReport(report);
  const std::size_t length = strnlen(tail.Text, sizeof tail.Text);
  Require(length == 0 || length == 16, "a tail neither empty nor of 16 characters");
  Require(std::string(tail.Text, length) == expected, "the tail differs from the rules");
}

// The report's first `earlier` bytes stood there before the query; the
// query added the rest, or wrote it anew when it added nothing.
void CheckEarlierReport(std::size_t earlier, const std::vector<Line>& lines) {
  const std::string report = served.Bytes;
  // The fingerprint reads the earlier bytes whatever they hold, 0x1A
  // included.
  served.WatchEnd = false;
  served.Bytes = report.substr(0, earlier);
  served.Stamp = {true, true, 1, earlier, 0};
  const ReportStamp before = StampReportPath("1.log");
  Require(!served.Open, "the report was left open before the query");
  served.Bytes = report;
  served.Stamp = {true, true, 2, report.size(), 0};
  ReportFile file;
  const SignOnTail tail = ReadSignOnTail("1.log", before, file);
  CloseReport(file);
  served.WatchEnd = true;
  // A failing read among the earlier bytes leaves their fingerprint untaken.
  const bool printed = served.FailAt == std::string::npos || served.FailAt >= earlier;
  const std::string expected = !printed ? "" : ExpectedTail(lines, report.size() > earlier ? earlier : 0);
  Require(tail.Text == expected, "the tail after an earlier report differs from the rules");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput input{data, size};
  served.BlockSizes.clear();
  for (int count = input.Byte() % 8 + 1; count > 0; --count) {
    const std::uint8_t choice = input.Byte();
    served.BlockSizes.push_back(choice == 0 ? ReportBlockSize : choice);
  }
  const std::uint8_t flags = input.Byte();
  const std::size_t failAt = input.Byte() | (std::size_t{input.Byte()} << 8);
  served.FailAt = (flags & 1) != 0 ? failAt : std::string::npos;
  const std::size_t earlier = input.Byte() | (std::size_t{input.Byte()} << 8);
  served.Bytes = input.Rest();

  const std::vector<Line> lines =
      ExpectedLines(std::string_view(served.Bytes).substr(0, served.FailAt));
  CheckLines(lines);
  CheckTail(ExpectedTail(lines));
  if ((flags & 2) != 0) CheckEarlierReport(earlier % (served.Bytes.size() + 1), lines);
  return 0;
}
