// Peak memory of the report reader for a small and a very large report.
//
// Writes a 1 KiB, a 1 MiB and a 1 GiB report into /tmp, one after the
// other, and reads each in a child process of its own through the real
// reader on host files, so that each peak is that child's alone. A first child opens no report at
// all: the floor of a process that merely starts. Prints, per report, the
// child's peak resident set as getrusage reports it (ru_maxrss) and as the
// kernel keeps it for the reading process itself (VmHWM), and whether the
// tail was found. Each report is deleted once read.
//
//   report_memory            run the measurement
//   report_memory --read F   (child) read report F, print its VmHWM and tail;
//                            report_scan times the reader through this too

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>

#include "ident/report.h"

namespace {

constexpr std::size_t LineSize = 128;  // 126 characters and CR LF
const char SignOnLine[] = "Sign-On Message ABCDEFGHIJKLMNOP\r\n";
const char ExpectedTail[] = "ABCDEFGHIJKLMNOP";

// Returns the peak resident set of this process since its exec, in KiB.
long PeakSinceExec() {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return -1;
  char line[256];
  long kib = -1;
  while (std::fgets(line, sizeof line, status)) {
    if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
  }
  std::fclose(status);
  return kib;
}

int ReadAsChild(const char* path) {
  ReportFile report;
  const SignOnTail tail = ReadSignOnTail(path, report);
  CloseReport(report);
  std::printf("%ld\n%s\n", PeakSinceExec(), tail.Text);
  return 0;
}

// Streams `size` bytes of CR LF lines to `path`, a sign-on line last, so the
// reader has to go through all of it to find the tail.
bool StreamReport(const std::string& path, std::size_t size) {
  static char chunk[1 << 20];
  for (std::size_t at = 0; at < sizeof chunk; at += LineSize) {
    std::memset(chunk + at, 'a' + (at / LineSize) % 26, LineSize - 2);
    std::memcpy(chunk + at + LineSize - 2, "\r\n", 2);
  }
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = true;
  for (std::size_t written = 0; ok && written < size;) {
    const std::size_t count = std::min(sizeof chunk, size - written);
    ok = write(fd, chunk, count) == static_cast<ssize_t>(count);
    written += count;
  }
  const std::size_t last = sizeof SignOnLine - 1;
  ok = ok && pwrite(fd, SignOnLine, last, static_cast<off_t>(size - last)) == static_cast<ssize_t>(last);
  return close(fd) == 0 && ok;
}

// Writes the report in a child process, so that the 1 MiB of lines it is
// written from never adds to the resident set this process hands on to the
// readers it forks.
bool WriteReport(const std::string& path, std::size_t size) {
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) _exit(StreamReport(path, size) ? 0 : 1);
  int status = 0;
  return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Reads `path` in a child process; prints the child's figures as one row.
bool Measure(const char* label, const std::string& path, const char* expectedTail) {
  int channel[2];
  if (pipe(channel) != 0) return false;
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    dup2(channel[1], STDOUT_FILENO);
    execl("/proc/self/exe", "report_memory", "--read", path.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(channel[1]);
  char output[256] = {};
  std::size_t got = 0;
  for (ssize_t n; got < sizeof output - 1 && (n = read(channel[0], output + got, sizeof output - 1 - got)) > 0;) {
    got += static_cast<std::size_t>(n);
  }
  close(channel[0]);
  int status = 0;
  rusage usage = {};
  if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return false;
  }
  char* tail = nullptr;
  const long hwm = std::strtol(output, &tail, 10);
  if (*tail == '\n') ++tail;
  tail[std::strcspn(tail, "\n")] = '\0';
  const bool found = std::strcmp(tail, expectedTail) == 0;
  std::printf("%-12s ru_maxrss %6ld KiB   VmHWM %6ld KiB   tail %s\n", label, usage.ru_maxrss, hwm,
              found ? "as expected" : "WRONG");
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--read") == 0) return ReadAsChild(argv[2]);

  const std::string stem = "/tmp/vbios-report-memory-" + std::to_string(getpid());
  bool ok = Measure("no report", stem + "-missing.log", "");
  const struct {
    const char* label;
    std::size_t size;
  } reports[] = {
      {"1 KiB", std::size_t{1} << 10},
      {"1 MiB", std::size_t{1} << 20},  // already fills every byte of the reader's block
      {"1 GiB", std::size_t{1} << 30},
  };
  for (const auto& report : reports) {
    const std::string path = stem + "-" + std::to_string(report.size) + ".log";
    const bool written = WriteReport(path, report.size);
    ok = written && Measure(report.label, path, ExpectedTail) && ok;
    unlink(path.c_str());
  }
  return ok ? 0 : 1;
}
