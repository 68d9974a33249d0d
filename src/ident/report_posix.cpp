// The report read from a file on a POSIX host, for measurements of the
// reader on real files.
#include "ident/report.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace {

// The descriptor is kept one above its value, so that descriptor 0 is not
// mistaken for "no report open".
void* ToNative(int fd) { return reinterpret_cast<void*>(static_cast<std::intptr_t>(fd) + 1); }
int ToFd(void* native) { return static_cast<int>(reinterpret_cast<std::intptr_t>(native) - 1); }

}  // namespace

bool OpenReport(const std::string& reportPath, ReportFile& report) {
  const int fd = open(reportPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // Only a regular file is a report; a folder of that name is not.
  struct stat status;
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
    return false;
  }
  report.Native = ToNative(fd);
  return true;
}

std::size_t ReadReportBytes(ReportFile& report, char* buffer, std::size_t capacity) {
  if (report.Native == nullptr) return 0;
  for (;;) {
    const ssize_t count = read(ToFd(report.Native), buffer, capacity);
    if (count >= 0) return static_cast<std::size_t>(count);
    if (errno != EINTR) return 0;  // a failed read counts as the end
  }
}

bool SeekReport(ReportFile& report, std::uint64_t offset) {
  if (report.Native == nullptr) return false;
  return lseek(ToFd(report.Native), static_cast<off_t>(offset), SEEK_SET) >= 0;
}

void CloseReport(ReportFile& report) {
  if (report.Native != nullptr) close(ToFd(report.Native));
  report.Native = nullptr;
}

namespace {
ReportStamp FromStatus(const struct stat& status) {
  const std::uint64_t nanoseconds =
      static_cast<std::uint64_t>(status.st_mtim.tv_sec) * 1000000000u + static_cast<std::uint64_t>(status.st_mtim.tv_nsec);
  return {true, true, nanoseconds, static_cast<std::uint64_t>(status.st_size)};
}
}  // namespace

ReportStamp StampReportEntry(const std::string& reportPath) {
  struct stat status;
  if (stat(reportPath.c_str(), &status) == 0) return FromStatus(status);
  ReportStamp absent = NoEarlierReport;
  absent.Known = errno == ENOENT || errno == ENOTDIR;
  return absent;
}

ReportStamp StampOpenReport(ReportFile& report) {
  struct stat status;
  if (report.Native == nullptr || fstat(ToFd(report.Native), &status) != 0) return {};
  return FromStatus(status);
}
