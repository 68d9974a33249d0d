#include "ident/report.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>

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

bool SeekReport(ReportFile& report, std::uint64_t offset) {
  if (report.Native == nullptr) return false;
  LARGE_INTEGER place;
  place.QuadPart = static_cast<LONGLONG>(offset);
  return SetFilePointerEx(report.Native, place, nullptr, FILE_BEGIN) != 0;
}

void CloseReport(ReportFile& report) {
  if (report.Native != nullptr) CloseHandle(report.Native);
  report.Native = nullptr;
}

namespace {
std::uint64_t Join(DWORD high, DWORD low) { return (static_cast<std::uint64_t>(high) << 32) | low; }
}  // namespace

ReportStamp StampReportEntry(const std::string& reportPath) {
  // The attributes come from the folder's entry: nothing is opened, and
  // nothing is created where there was nothing.
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(reportPath.c_str(), GetFileExInfoStandard, &data)) {
    const DWORD error = GetLastError();
    ReportStamp absent = NoEarlierReport;
    absent.Known = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    return absent;
  }
  return {true, true, Join(data.ftLastWriteTime.dwHighDateTime, data.ftLastWriteTime.dwLowDateTime),
          Join(data.nFileSizeHigh, data.nFileSizeLow)};
}

ReportStamp StampOpenReport(ReportFile& report) {
  BY_HANDLE_FILE_INFORMATION info;
  if (report.Native == nullptr || !GetFileInformationByHandle(report.Native, &info)) return {};
  return {true, true, Join(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime),
          Join(info.nFileSizeHigh, info.nFileSizeLow)};
}
