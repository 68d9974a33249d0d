#include "ident/report.h"

#include "ident/byte_search.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

constexpr std::size_t TailLength = sizeof(SignOnTail{}.Text) - 1;

// Takes the next block from the platform. Returns false when the report has
// no more bytes: its end, a failed read, or a 0x1A already met.
bool Refill(ReportReader& reader) {
  reader.Offset += reader.End;
  reader.Begin = reader.End = 0;
  if (reader.Ended || reader.File == nullptr) return false;
  std::size_t count = ReadReportBytes(*reader.File, reader.Block, sizeof reader.Block);
  count = std::min(count, sizeof reader.Block);
  if (count == 0) {
    reader.Ended = true;
    return false;
  }
  // The report ends at its first 0x1A: the bytes after it are never taken,
  // and no further block is asked for.
  if (const char* stop = FindByte(reader.Block, count, '\x1A')) {
    count = static_cast<std::size_t>(stop - reader.Block);
    reader.Ended = true;
  }
  reader.End = count;
  return count > 0;
}

void Append(ReportLine& line, const char* bytes, std::size_t count) {
  std::memcpy(line.Text + line.Length, bytes, count);
  line.Length += count;
}

// Closes the line's text and says whether reading may go on; after a stop
// nothing more is taken from the report.
bool Finish(ReportReader& reader, ReportLine& line, bool goOn) {
  line.Text[line.Length] = '\0';
  if (!goOn) {
    reader.Ended = true;
    reader.Begin = reader.End;
  }
  return goOn;
}

// Where a line stands after a step of its reading.
enum class Step { More, LineEnd, Cut };

// Decides what a CR taken just before the current block's first byte was:
// the first half of a CR LF line end, or a character of the line.
Step SettleCr(ReportReader& reader, ReportLine& line) {
  if (reader.Block[reader.Begin] == '\n') {
    ++reader.Begin;
    return Step::LineEnd;
  }
  if (line.Length == ReportLineLimit) return Step::Cut;  // the CR is the 1024th character
  Append(line, "\r", 1);
  return Step::More;
}

// Takes the line's next bytes from the current block, up to its line end,
// the block's end or the cut. A CR whose next byte is not yet known is
// taken but kept out of the line, with `pendingCr` set.
Step TakeFromBlock(ReportReader& reader, ReportLine& line, bool& pendingCr) {
  const char* start = reader.Block + reader.Begin;
  const std::size_t room = ReportLineLimit - line.Length;
  // Look no further than one byte past what the line can still hold: a
  // line end there keeps the line whole, anything else cuts it.
  const std::size_t window = std::min(reader.End - reader.Begin, room + 1);
  if (const char* found = FindByte(start, window, '\n')) {
    std::size_t length = static_cast<std::size_t>(found - start);
    reader.Begin += length + 1;
    if (length > 0 && start[length - 1] == '\r') --length;
    Append(line, start, length);
    return Step::LineEnd;
  }
  if (window <= room) {
    // The block ran out inside the line. A CR at its edge may be the first
    // half of a CR LF that the next block completes.
    std::size_t length = window;
    reader.Begin += window;
    pendingCr = start[length - 1] == '\r';
    if (pendingCr) --length;
    Append(line, start, length);
    return Step::More;
  }
  // One byte more than the line can hold, and no LF among them: the line
  // is cut, unless that byte is the CR of a CR LF line end.
  Append(line, start, room);
  reader.Begin += room;
  if (start[room] != '\r') return Step::Cut;
  ++reader.Begin;
  pendingCr = true;
  return Step::More;
}

// Steps over the whole lines of the current block that can't change the
// tail: lines that end within the block, before the block's first
// "Sign-On Message", and hold at most 1023 characters. Such a line would be
// read, found to hold no phrase and let the reading go on, so passing it by
// changes nothing but the time taken. Called only at the start of a line;
// it stops only at a line that holds the phrase, is cut, or runs past the
// block, so a block is searched again only after a line with the phrase.
void SkipPlainLines(ReportReader& reader) {
  const char* const begin = reader.Block + reader.Begin;
  const std::size_t size = reader.End - reader.Begin;
  if (size == 0) return;  // no block yet, or this one is used up
  const char* const phrase = FindSignOnPhrase(begin, size);
  const char* const stop = phrase != nullptr ? phrase : begin + size;
  const char* lineStart = begin;
  // The last LF within the next 1025 bytes (room for 1023 characters and
  // CR LF) ends a run of lines none of which is cut. Looking for it from the
  // far end finds it after about half a line, so each step costs little and
  // passes many lines.
  for (;;) {
    const std::size_t window = std::min<std::size_t>(stop - lineStart, ReportLineLimit + 2);
    const char* lineEnd = FindLastByte(lineStart, window, '\n');
    // An LF in the last place keeps a line of 1023 characters whole only
    // after a CR; without one, the run ends at an earlier LF.
    if (lineEnd == lineStart + ReportLineLimit + 1 && lineStart[ReportLineLimit] != '\r') {
      lineEnd = FindLastByte(lineStart, ReportLineLimit + 1, '\n');
    }
    if (lineEnd == nullptr) break;
    lineStart = lineEnd + 1;
  }
  reader.Begin += static_cast<std::size_t>(lineStart - begin);
}

}  // namespace

bool ReadReportLine(ReportReader& reader, ReportLine& line) {
  line.Length = 0;
  // A used-up block is followed in the report by the next one, so this is
  // the line's place even when its first byte is still to be read.
  line.Start = reader.Offset + reader.Begin;
  bool pendingCr = false;
  for (;;) {
    if (reader.Begin == reader.End && !Refill(reader)) {
      // A CR that the report's end follows is a character.
      if (pendingCr && line.Length < ReportLineLimit) Append(line, "\r", 1);
      return Finish(reader, line, false);
    }
    Step step;
    if (pendingCr) {
      pendingCr = false;
      step = SettleCr(reader, line);
    } else {
      step = TakeFromBlock(reader, line, pendingCr);
    }
    if (step != Step::More) return Finish(reader, line, step == Step::LineEnd);
  }
}

std::optional<SignOnTail> TakeSignOnTail(const char* lineText) {
  const std::string_view text(lineText);
  // Only the phrase alone is shorter than a tail and still holds the
  // phrase; it yields nothing rather than a tail of another length.
  if (text.size() < TailLength || FindSignOnPhrase(text.data(), text.size()) == nullptr) {
    return std::nullopt;
  }
  SignOnTail tail;
  std::memcpy(tail.Text, text.data() + text.size() - TailLength, TailLength);
  return tail;
}

namespace {

// FNV-1a 64: fast, byte by byte, and enough to tell a report's old bytes
// from others that a flasher wrote in their place; nothing hostile chooses
// them.
constexpr std::uint64_t Fnv1a64Start = 0xcbf29ce484222325u;
constexpr std::uint64_t Fnv1a64Prime = 0x100000001b3u;

std::uint64_t Fnv1a64(std::uint64_t hash, const char* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    hash ^= static_cast<unsigned char>(bytes[i]);
    hash *= Fnv1a64Prime;
  }
  return hash;
}

constexpr std::uint64_t SampleSize = 64 * 1024;

// Hashes `count` bytes of the open report from `offset` on into `hash`.
// Fails when they can't all be read: the file is shorter, or a read failed.
bool HashReportBytes(ReportFile& report, std::uint64_t offset, std::uint64_t count, char* scratch,
                     std::uint64_t& hash) {
  if (!SeekReport(report, offset)) return false;
  while (count > 0) {
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(count, ReportBlockSize));
    const std::size_t read = ReadReportBytes(report, scratch, wanted);
    if (read == 0) return false;
    hash = Fnv1a64(hash, scratch, read);
    count -= std::min<std::uint64_t>(read, count);
  }
  return true;
}

// The fingerprint of the report's first `size` bytes: all of them up to
// twice the sample size, else the first sample and the sample that ends at
// `size`, so that a large report is not read twice in a pass.
//
// Why a sample is enough: the flasher either adds to the report or writes
// it anew. An addition keeps every old byte, so both samples match, the
// addition is always taken as one, and no line that stood there before
// counts, whatever the middle holds. Only a report written anew that kept
// both sampled blocks can be taken for an addition, and then only lines
// that start past the old size count, all of them written by this query
// into its own file: the worst it can do is the mismatch message, never
// another machine's line.
bool ReportFingerprint(ReportFile& report, std::uint64_t size, char* scratch, std::uint64_t& print) {
  print = Fnv1a64Start;
  if (size <= 2 * SampleSize) return HashReportBytes(report, 0, size, scratch, print);
  return HashReportBytes(report, 0, SampleSize, scratch, print) &&
         HashReportBytes(report, size - SampleSize, SampleSize, scratch, print);
}

// Returns where in the opened report, stamped `opened`, the bytes begin
// whose sign-on lines may decide, given the report that stood at its path
// before the query: 0 when the query wrote it anew, the old size when the
// query added to it. None when it is the earlier report, unchanged, and
// when that can't be told. Leaves the read position at the report's start.
std::optional<std::uint64_t> QueryWroteFrom(const ReportStamp& beforeQuery, const ReportStamp& opened,
                                            ReportFile& report, char* scratch) {
  if (!opened.Known || !opened.Present) return std::nullopt;
  // Left as it was (a write-protected kit, a query that failed or wrote
  // nothing): it may name another card's BIOS.
  if (opened.WriteTime == beforeQuery.WriteTime && opened.Size == beforeQuery.Size) return std::nullopt;
  // Shorter, or as long with a new time: written anew, the same bytes
  // included, and so all of it this query's.
  if (opened.Size <= beforeQuery.Size) return 0;
  // Longer: an addition when the old bytes still open the file, else
  // written anew. The old bytes' fingerprint is taken on the open report
  // itself, the one that is then read.
  std::uint64_t print = 0;
  if (!ReportFingerprint(report, beforeQuery.Size, scratch, print) || !SeekReport(report, 0)) {
    return std::nullopt;
  }
  return print == beforeQuery.Fingerprint ? beforeQuery.Size : 0;
}

}  // namespace

ReportStamp StampReportPath(const std::string& reportPath) {
  const ReportStamp entry = StampReportEntry(reportPath);
  if (!entry.Known || !entry.Present) return entry;
  // The report is opened read-only, never created, and closed before the
  // query runs. One that stands there but can't be read counts against
  // itself: its stamp is unknown, and it will not be read after the query.
  ReportFile report;
  if (!OpenReport(reportPath, report)) return {};
  ReportStamp stamp = StampOpenReport(report);
  // The size and the bytes come from the same open file.
  char scratch[ReportBlockSize];
  if (!stamp.Known || !ReportFingerprint(report, stamp.Size, scratch, stamp.Fingerprint)) stamp = {};
  CloseReport(report);
  return stamp;
}

SignOnTail ReadSignOnTail(const std::string& reportPath, ReportFile& report) {
  return ReadSignOnTail(reportPath, NoEarlierReport, report);
}

SignOnTail ReadSignOnTail(const std::string& reportPath, const ReportStamp& beforeQuery,
                          ReportFile& report) {
  SignOnTail tail;
  if (!OpenReport(reportPath, report)) return tail;
  // The reader's block is 64 KiB: on the stack for this one call, never on
  // the heap, and the same whatever the report's size. It serves the
  // fingerprint first.
  ReportReader reader;
  reader.File = &report;
  // The stamp is taken from the open file, so that it belongs to the very
  // report that would be read. A report left by an earlier run, on a kit the
  // query could not write to or after a query that wrote nothing, may name
  // another card's BIOS: it is not read at all, and where the query added
  // to it, none of its earlier lines count.
  // Nothing is known of what stood there before: no report can be told new.
  if (!beforeQuery.Known) return tail;
  std::uint64_t decidesFrom = 0;
  if (beforeQuery.Present) {
    const std::optional<std::uint64_t> from =
        QueryWroteFrom(beforeQuery, StampOpenReport(report), report, reader.Block);
    if (!from) return tail;
    decidesFrom = *from;
  }
  ReportLine line;
  bool goOn = true;
  while (goOn) {
    SkipPlainLines(reader);
    goOn = ReadReportLine(reader, line);
    // The line rules hold over the whole report; only a sign-on line that
    // starts in this query's bytes may decide. The last line and a cut line
    // are scanned like any other.
    if (line.Start < decidesFrom) continue;
    if (const auto found = TakeSignOnTail(line.Text)) tail = *found;
  }
  return tail;
}
