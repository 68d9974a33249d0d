#include "ident/report.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace {

constexpr std::string_view SignOnPhrase = "Sign-On Message";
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
  if (const void* stop = std::memchr(reader.Block, 0x1A, count)) {
    count = static_cast<std::size_t>(static_cast<const char*>(stop) - reader.Block);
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
  if (const void* found = std::memchr(start, '\n', window)) {
    std::size_t length = static_cast<std::size_t>(static_cast<const char*>(found) - start);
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

// Eight bytes from `bytes`, in one load; any byte order will do.
std::uint64_t LoadEight(const char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// Flags the zero bytes of `word` (and at times a byte after a zero byte,
// which the close look in FindSignOnPhrase sorts out): never misses one.
std::uint64_t ZeroBytes(std::uint64_t word) {
  constexpr std::uint64_t Ones = 0x0101010101010101;
  return (word - Ones) & ~word & (Ones << 7);
}

bool PhraseAt(const char* bytes) {
  return std::memcmp(bytes, SignOnPhrase.data(), SignOnPhrase.size()) == 0;
}

// Returns the first "Sign-On Message" in the `size` bytes at `bytes`, or null.
// Eight places are tried at once: a place is looked at closely only when it
// holds the phrase's first byte and, 14 bytes on, its last, which in a
// report is rare. Plain C++: the Windows C runtime has no memmem.
const char* FindSignOnPhrase(const char* bytes, std::size_t size) {
  constexpr std::size_t LastAt = SignOnPhrase.size() - 1;
  constexpr std::uint64_t Ones = 0x0101010101010101;
  const std::uint64_t first = Ones * static_cast<unsigned char>(SignOnPhrase.front());
  const std::uint64_t last = Ones * static_cast<unsigned char>(SignOnPhrase.back());
  std::size_t at = 0;
  for (; at + LastAt + 8 <= size; at += 8) {
    const std::uint64_t firsts = ZeroBytes(LoadEight(bytes + at) ^ first);
    const std::uint64_t lasts = ZeroBytes(LoadEight(bytes + at + LastAt) ^ last);
    if ((firsts & lasts) == 0) continue;
    for (std::size_t place = at; place < at + 8; ++place) {
      if (PhraseAt(bytes + place)) return bytes + place;
    }
  }
  for (; at + SignOnPhrase.size() <= size; ++at) {
    if (PhraseAt(bytes + at)) return bytes + at;
  }
  return nullptr;
}

// Returns the last LF in the `size` bytes at `bytes`, or null.
const char* LastLineEnd(const char* bytes, std::size_t size) {
  for (const char* at = bytes + size; at != bytes;) {
    if (*--at == '\n') return at;
  }
  return nullptr;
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
    const char* lineEnd = LastLineEnd(lineStart, window);
    // An LF in the last place keeps a line of 1023 characters whole only
    // after a CR; without one, the run ends at an earlier LF.
    if (lineEnd == lineStart + ReportLineLimit + 1 && lineStart[ReportLineLimit] != '\r') {
      lineEnd = LastLineEnd(lineStart, ReportLineLimit + 1);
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
  if (text.size() < TailLength || text.find(SignOnPhrase) == std::string_view::npos) {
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
