#include "ident/report.h"

#include <windows.h>

#include <algorithm>

bool OpenReport(const std::string& reportPath, ReportFile& report) {
  // OPEN_EXISTING never creates the report. Without
  // FILE_FLAG_BACKUP_SEMANTICS a folder can't be opened, so a folder named
  // 1.log counts as a missing report. The flasher, or anyone else, may keep
  // reading and writing the file while we hold it.
  const HANDLE file = CreateFileA(reportPath.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  report.Native = file;
  return true;
}

std::size_t ReadReportBytes(ReportFile& report, char* buffer, std::size_t capacity) {
  if (report.Native == nullptr) return 0;
  const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(capacity, MAXDWORD));
  DWORD read = 0;
  // A failed read counts as the end of the report.
  if (!ReadFile(report.Native, buffer, wanted, &read, nullptr)) return 0;
  return read;
}

void CloseReport(ReportFile& report) {
  if (report.Native != nullptr) CloseHandle(report.Native);
  report.Native = nullptr;
}
