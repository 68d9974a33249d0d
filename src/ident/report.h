#pragma once

// The flasher's report, 1.log: read once, front to back, down to the tail of
// its last sign-on line.
//
// Line rules, as this reader applies them to the bytes of the report:
// - LF ends a line, and so does CR LF; any other CR is a character of the
//   line (of CR CR LF the first CR stays in the line).
// - The byte 0x1A ends the report; nothing after it is taken.
// - A line holds at most 1023 characters before its line end. A longer line
//   is cut there and ends the reading: nothing after its first 1023
//   characters is taken.
// - NUL bytes are characters and count towards the 1023, but a line's text
//   ends at its first NUL for the sign-on search and the tail.
// - Bytes 0x80 to 0xFF are ordinary characters; characters after the last
//   line end form a last line.
//
// A sign-on line holds "Sign-On Message" (exact bytes, anywhere in its text);
// its tail is the last 16 characters of its text, nothing trimmed. A line
// whose text is the phrase alone has only 15 characters: it yields no tail,
// since a tail is always 16 characters and must take nothing from outside
// its line.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

/// The last 16 characters of the last line holding "Sign-On Message", with
/// its NUL; empty (Text[0] == 0) when there is none.
struct SignOnTail {
  char Text[17] = {};
};

/// The report as opened for reading; held by the update sequence until the
/// pass ends. Native is null when no report is open.
struct ReportFile {
  void* Native = nullptr;
};

/// What stood at the report's path at one moment: whether the platform could
/// say, whether a file was there, and if so its last-write time, its size and
/// a fingerprint of its bytes.
struct ReportStamp {
  bool Known = false;             ///< the platform answered
  bool Present = false;           ///< a file stood at the path
  std::uint64_t WriteTime = 0;    ///< its last-write time, in the platform's units
  std::uint64_t Size = 0;         ///< its size in bytes
  std::uint64_t Fingerprint = 0;  ///< of its bytes, as StampReportPath takes it
};

/// The stamp of a path at which nothing stood: every report found there
/// later was written since.
inline constexpr ReportStamp NoEarlierReport{true, false, 0, 0, 0};

/// Reads the report at `reportPath` and returns its sign-on tail, empty when
/// the report is missing, unreadable or holds no sign-on line, and empty as
/// well when it is the report that stood there, unchanged, when
/// `beforeQuery` was taken: then no query wrote it, and its tail may be
/// another card's. When the query added to that report, only a sign-on line
/// that starts in the added bytes counts. The opened report is left open in
/// `report` for the caller to release.
SignOnTail ReadSignOnTail(const std::string& reportPath, const ReportStamp& beforeQuery,
                          ReportFile& report);

/// Reads whatever report stands at `reportPath`, as above with no earlier
/// report to tell it from: for the kit checker and the measurements.
SignOnTail ReadSignOnTail(const std::string& reportPath, ReportFile& report);

/// Returns what stands at `reportPath` now, with a fingerprint of its bytes
/// (FNV-1a 64 of them all up to 128 KiB, else of its first and its last
/// 64 KiB), so that a later read can tell whether they are still at the
/// file's start. Only a file that stands there is opened for that,
/// read-only, and it is closed again before this returns. Not Known when the
/// platform can't say, or when a file stands there and its fingerprint can't
/// be taken.
ReportStamp StampReportPath(const std::string& reportPath);

/// Returns what stands at `reportPath` now, from its attributes alone: the
/// file is not opened, created or changed. No fingerprint. Platform operation.
ReportStamp StampReportEntry(const std::string& reportPath);

/// Returns the last-write time and size of the open report, read from the
/// open file itself, without a fingerprint; not Known when they can't be had.
/// Platform operation.
ReportStamp StampOpenReport(ReportFile& report);

/// Opens the existing file at `reportPath` for reading only, letting other
/// processes read and write it meanwhile; never creates it. Returns false,
/// leaving `report` closed, when it is missing, a folder, or can't be opened.
/// Platform operation.
bool OpenReport(const std::string& reportPath, ReportFile& report);

/// Reads the next bytes of the open report, unchanged, into `buffer`.
/// Returns how many it read (at most `capacity`): 0 at the end of the file,
/// on a failed read, and when no report is open. Platform operation.
std::size_t ReadReportBytes(ReportFile& report, char* buffer, std::size_t capacity);

/// Moves the open report's read position to `offset` bytes from its start.
/// Returns false when it can't, and when no report is open. Platform
/// operation.
bool SeekReport(ReportFile& report, std::uint64_t offset);

/// Releases the report if it is open. Platform operation.
void CloseReport(ReportFile& report);

/// Size of the blocks the reader asks the platform for: large, so that a
/// report costs few reads, and fixed, so that memory does not grow with it.
inline constexpr std::size_t ReportBlockSize = 64 * 1024;

/// Most characters a line may hold before its line end.
inline constexpr std::size_t ReportLineLimit = 1023;

/// The open report and the block of its bytes being taken apart into lines.
struct ReportReader {
  ReportFile* File = nullptr;
  char Block[ReportBlockSize];
  std::size_t Begin = 0;     ///< first byte of Block not yet taken
  std::size_t End = 0;       ///< end of the bytes in Block that belong to the report
  std::uint64_t Offset = 0;  ///< place in the report of Block[0]
  bool Ended = false;        ///< no byte after End will be taken
};

/// One line of the report: its characters, NULs included, ended by a NUL.
struct ReportLine {
  char Text[ReportLineLimit + 1] = {};
  std::size_t Length = 0;   ///< characters read, NULs included, line end excluded
  std::uint64_t Start = 0;  ///< place in the report of its first character
};

/// Reads the next line of `reader`'s report into `line`. Returns true when
/// the line ended with its line end and reading may go on; false after a
/// line that the end of the report closed (possibly empty), after a line cut
/// at 1023 characters, and on every later call.
bool ReadReportLine(ReportReader& reader, ReportLine& line);

/// Returns the last 16 characters of `lineText` (up to its first NUL) when
/// that text holds "Sign-On Message", otherwise none; none as well for the
/// phrase alone, which is shorter than a tail.
std::optional<SignOnTail> TakeSignOnTail(const char* lineText);
