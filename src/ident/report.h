#pragma once

// The flasher's report, 1.log: read once, front to back, down to the tail of
// its last sign-on line.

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

/// Reads the report at `reportPath` and returns its sign-on tail, empty when
/// the report is missing, unreadable or holds no sign-on line. The opened
/// report is left open in `report` for the caller to release.
SignOnTail ReadSignOnTail(const std::string& reportPath, ReportFile& report);

/// Releases the report if it is open. Platform operation.
void CloseReport(ReportFile& report);
