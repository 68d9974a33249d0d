// Speed of the report reader against grep and cat on the same files.
//
// Writes flasher reports of 1 MiB, 64 MiB and 512 MiB into /tmp, one after
// the other: lines of 10 to 120 characters ended by CR LF, the kinds of lines
// a verbose query leaves (hex dumps, progress, key and value), and a sign-on
// line every two to five thousand lines. On each report it runs, as processes
// of their own and in turn:
//   reader  report_memory --read F   the real reader on host files
//   grep    grep -c -F "Sign-On Message" F   counted into a pipe: with its
//           output on /dev/null GNU grep stops at the first match
//   cat     cat F > /dev/null
// after one warm-up run of each, so that all three read from the page cache.
// Prints the ratios of the median wall times, reader/grep and reader/cat, and
// the reader's peak resident set on each report. Fails when the reader's tail
// differs from the last sign-on tail the report was written with, or grep's
// count from the number of sign-on lines written. Each report is deleted once
// measured.
//
//   report_scan [repetitions]        (default 7)
//   report_scan --write FILE BYTES   write one such report and print its
//                                    number of sign-on lines and last tail

#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

// A small fixed generator, so that every run writes the same reports.
struct Random {
  unsigned long long State = 0x9E3779B97F4A7C15ull;
  unsigned Below(unsigned bound) {
    State = State * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<unsigned>((State >> 33) % bound);
  }
};

const char* const Words[] = {
    "Reading", "EEPROM", "block", "offset", "Message", "Signature", "Sign-Off", "verified",
    "PCI", "Subsystem", "Vendor", "Device", "OK", "Checksum", "Image", "Version", "Firmware",
    "Board", "Adapter", "Memory", "strap", "Status", "Setting", "protection", "Sign-In",
};

struct Report {
  std::size_t SignOnLines = 0;
  char Tail[17] = {};  // the tail of the last sign-on line written
};

// Appends one ordinary line of exactly `length` characters and CR LF.
void AppendLine(std::string& out, Random& random, std::size_t length) {
  char piece[32];
  std::string line;
  switch (random.Below(4)) {
    case 0:  // hex dump
      std::snprintf(piece, sizeof piece, "%08X:", random.Below(1u << 24) * 16);
      line = piece;
      while (line.size() < length) {
        std::snprintf(piece, sizeof piece, " %02X", random.Below(256));
        line += piece;
      }
      break;
    case 1:  // key and value
      line = Words[random.Below(std::size(Words))];
      line.resize(22, ' ');
      line += ": ";
      [[fallthrough]];
    default:  // progress and status words
      while (line.size() < length) {
        line += Words[random.Below(std::size(Words))];
        std::snprintf(piece, sizeof piece, " %u ", random.Below(100000));
        line += piece;
      }
  }
  line.resize(length);
  out += line;
  out += "\r\n";
}

void AppendSignOn(std::string& out, Random& random, Report& report) {
  std::snprintf(report.Tail, sizeof report.Tail, "P%04u.%04u %05u", random.Below(10000),
                random.Below(10000), random.Below(100000));
  out += "Sign-On Message       : ";
  out += report.Tail;
  out += "\r\n";
  ++report.SignOnLines;
}

// Writes exactly `size` bytes of report to `path`; the last sign-on line
// stands some lines before the end, so the reader has to go on past it.
bool WriteReport(const std::string& path, std::size_t size, Report& report) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  Random random;
  std::string chunk;
  std::size_t written = 0;
  unsigned untilSignOn = 100;
  bool ok = true;
  while (ok && written < size) {
    const std::size_t left = size - written - chunk.size();
    if (left <= 2 * 122) {
      // Two last lines share what is left, each at most 120 characters;
      // lines of at most 122 bytes bring `left` here above 122.
      AppendLine(chunk, random, left / 2 - 2);
      AppendLine(chunk, random, left - left / 2 - 2);
    } else if (untilSignOn-- == 0 || (left < 4096 && report.SignOnLines == 0)) {
      AppendSignOn(chunk, random, report);
      untilSignOn = 2000 + random.Below(3000);
    } else {
      AppendLine(chunk, random, 10 + random.Below(111));
    }
    if (chunk.size() >= (1u << 20) || written + chunk.size() == size) {
      ok = write(fd, chunk.data(), chunk.size()) == static_cast<ssize_t>(chunk.size());
      written += chunk.size();
      chunk.clear();
    }
  }
  return close(fd) == 0 && ok && written == size;
}

// One finished child process.
struct Run {
  double Seconds = 0;
  bool Ok = false;
  std::string Output;
};

double Now() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Runs `argv` with its output in a pipe (kept in Output) or on /dev/null,
// and times it from its start to its reaping.
Run Spawn(const std::vector<const char*>& argv, bool keepOutput) {
  Run run;
  int channel[2];
  if (pipe2(channel, O_CLOEXEC) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (keepOutput) {
    posix_spawn_file_actions_adddup2(&actions, channel[1], STDOUT_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  }
  std::vector<char*> args;
  for (const char* arg : argv) args.push_back(const_cast<char*>(arg));
  args.push_back(nullptr);
  pid_t child = 0;
  const double start = Now();
  const int failed = posix_spawnp(&child, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(channel[1]);
  char block[4096];
  for (ssize_t n; !failed && (n = read(channel[0], block, sizeof block)) > 0;) {
    run.Output.append(block, static_cast<std::size_t>(n));
  }
  close(channel[0]);
  int status = 0;
  if (failed || waitpid(child, &status, 0) != child) return run;
  run.Seconds = Now() - start;
  run.Ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// What one report gave.
struct Figures {
  const char* Label = "";
  double ReaderToGrep = 0;
  double ReaderToCat = 0;
  long PeakKiB = 0;  // the reader's VmHWM, highest of its runs
  bool TailRight = true;
  bool CountRight = true;
};

// Checks one reader run: its output is its VmHWM, then the tail it found.
void CheckReader(const Run& run, const Report& report, Figures& figures) {
  const std::size_t newline = run.Output.find('\n');
  std::string tail = newline == std::string::npos ? "" : run.Output.substr(newline + 1);
  if (!tail.empty() && tail.back() == '\n') tail.pop_back();
  figures.TailRight = figures.TailRight && run.Ok && tail == report.Tail;
  figures.PeakKiB = std::max(figures.PeakKiB, std::atol(run.Output.c_str()));
}

// Runs the three in turn, a warm-up round first, and keeps their medians.
Figures Measure(const char* label, const std::string& reader, const std::string& path,
                const Report& report, int repetitions) {
  Figures figures;
  figures.Label = label;
  const std::string expectedCount = std::to_string(report.SignOnLines) + "\n";
  std::vector<double> readerTimes, grepTimes, catTimes;
  for (int round = -1; round < repetitions; ++round) {
    const Run read = Spawn({reader.c_str(), "--read", path.c_str()}, true);
    const Run grep = Spawn({"grep", "-c", "-F", "Sign-On Message", path.c_str()}, true);
    const Run cat = Spawn({"cat", path.c_str()}, false);
    CheckReader(read, report, figures);
    figures.CountRight = figures.CountRight && grep.Ok && grep.Output == expectedCount && cat.Ok;
    if (round < 0) continue;
    readerTimes.push_back(read.Seconds);
    grepTimes.push_back(grep.Seconds);
    catTimes.push_back(cat.Seconds);
  }
  figures.ReaderToGrep = Median(readerTimes) / Median(grepTimes);
  figures.ReaderToCat = Median(readerTimes) / Median(catTimes);
  return figures;
}

// The reader child is report_memory, built beside this program.
std::string ReaderProgram() {
  char self[4096] = {};
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string path(self, length > 0 ? static_cast<std::size_t>(length) : 0);
  return path.substr(0, path.rfind('/') + 1) + "report_memory";
}

void Print(const std::vector<Figures>& all, int repetitions) {
  std::printf("Report scan: ratios of median wall times over %d runs, warm page cache. Each of\n"
              "the three is a process of its own: the reader (the real reader, 64 KiB blocks),\n"
              "grep -c -F \"Sign-On Message\" into a pipe, cat > /dev/null. Reader peak: its\n"
              "VmHWM, the peak resident set since its start, highest of its runs.\n",
              repetitions);
  std::printf("%-8s %12s %11s %16s  %s\n", "report", "reader/grep", "reader/cat",
              "reader peak", "tail and count");
  for (const Figures& f : all) {
    std::printf("%-8s %12.2f %11.2f %12ld KiB  %s\n", f.Label, f.ReaderToGrep, f.ReaderToCat,
                f.PeakKiB, f.TailRight && f.CountRight ? "as expected" : "WRONG");
  }
  const long spread = std::labs(all.back().PeakKiB - all.front().PeakKiB);
  std::printf("goal reader/grep <= 1.00 on %s: %s (%.2f)\n", all.back().Label,
              all.back().ReaderToGrep <= 1.0 ? "met" : "NOT MET", all.back().ReaderToGrep);
  std::printf("goal peak of %s within 64 KiB of %s: %s (%ld KiB apart)\n", all.back().Label,
              all.front().Label, spread <= 64 ? "met" : "NOT MET", spread);
}

}  // namespace

int main(int argc, char** argv) {
  // For bench/wine_scan.py: the same report, written and described.
  if (argc == 4 && std::strcmp(argv[1], "--write") == 0) {
    Report report;
    if (!WriteReport(argv[2], std::strtoull(argv[3], nullptr, 10), report)) return 1;
    std::printf("%zu %s\n", report.SignOnLines, report.Tail);
    return 0;
  }
  const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  const std::string reader = ReaderProgram();
  const std::string stem = "/tmp/vbios-report-scan-" + std::to_string(getpid());
  const struct {
    const char* label;
    std::size_t size;
  } sizes[] = {{"1 MiB", std::size_t{1} << 20}, {"64 MiB", std::size_t{64} << 20},
               {"512 MiB", std::size_t{512} << 20}};
  std::vector<Figures> all;
  bool ok = true;
  for (const auto& size : sizes) {
    const std::string path = stem + "-" + std::to_string(size.size) + ".log";
    Report report;
    if (!WriteReport(path, size.size, report)) {
      std::fprintf(stderr, "report_scan: could not write %s\n", path.c_str());
      unlink(path.c_str());
      return 1;
    }
    std::fprintf(stderr, "report_scan: %s written, measuring\n", size.label);
    all.push_back(Measure(size.label, reader, path, report, repetitions));
    ok = ok && all.back().TailRight && all.back().CountRight;
    unlink(path.c_str());
  }
  Print(all, repetitions);
  if (!ok) std::printf("FAILED: the reader's tail or grep's count is not the one written\n");
  return ok ? 0 : 1;
}
