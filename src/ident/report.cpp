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

bool WrittenSince(const ReportStamp& beforeQuery, const ReportStamp& opened) {
  if (!beforeQuery.Known) return false;
  if (!beforeQuery.Present) return true;
  if (!opened.Known || !opened.Present) return false;
  return opened.WriteTime != beforeQuery.WriteTime || opened.Size != beforeQuery.Size;
}

SignOnTail ReadSignOnTail(const std::string& reportPath, ReportFile& report) {
  return ReadSignOnTail(reportPath, NoEarlierReport, report);
}

SignOnTail ReadSignOnTail(const std::string& reportPath, const ReportStamp& beforeQuery,
                          ReportFile& report) {
  SignOnTail tail;
  if (!OpenReport(reportPath, report)) return tail;
  // The stamp is taken from the open file, so that it belongs to the very
  // report that would be read. A report left by an earlier run, on a kit the
  // query could not write to or after a query that wrote nothing, may name
  // another card's BIOS: it is not read at all.
  // Nothing is known of what stood there before: no report can be told new.
  if (!beforeQuery.Known) return tail;
  if (beforeQuery.Present && !WrittenSince(beforeQuery, StampOpenReport(report))) return tail;
  // The reader's block is 64 KiB: on the stack for this one call, never on
  // the heap, and the same whatever the report's size.
  ReportReader reader;
  reader.File = &report;
  ReportLine line;
  bool goOn = true;
  while (goOn) {
    SkipPlainLines(reader);
    goOn = ReadReportLine(reader, line);
    // The last line and a cut line are scanned like any other.
    if (const auto found = TakeSignOnTail(line.Text)) tail = *found;
  }
  return tail;
}
