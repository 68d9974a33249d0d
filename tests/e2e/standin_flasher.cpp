// A stand-in for the outside flasher, built as nvflash.exe for the
// end-to-end tests. It never touches hardware. Each run appends one JSON
// record to the file named by FLASHER_RECORD: the raw command line, the
// arguments as the C runtime parsed them, the working directory, its own
// path, and its start and end times. What it does is read from the plan file
// named by FLASHER_PLAN, one line per kind of run:
//
//   <kind> [report=<file>] [append=<file>] [exit=<code>] [sleep=<ms>] [crash] [vanish]
//          [started=<file>] [await=<file>] [tamper=<file> target=<name>] [save=<name>]
//          [load=<name>] [drop=<file> dropto=<path>] [loadtemp=<name>] [leave=<path>,...]
//          [readonly=<path>,...] [plantbeside=<folder>] [fill=<name>]
//
// where kind is query (-L<name>), pre (-r), post (-w) or image (anything
// else). report= writes that file's bytes to the report name given with -L,
// opening the report as a flasher does (created or emptied first); append=
// adds them to its end. Either leaves the report alone when it can't be
// opened for writing, as on a write-protected kit. vanish renames this very
// file to <name>.gone before it ends (a running program can be renamed,
// not deleted), as a flasher would that someone took away mid-pass; the
// record's "vanish" says what the rename gave (0, or the platform's error).
// started= creates that file once the run has begun, before any sleep;
// await= then waits, for up to a minute, until that file exists (another
// program's started= marker), so that the run ends only after it.
// tamper= tries, in turn, to write that file's bytes into the file `target`
// names (opened shared with everyone), to copy it over `target`, to rename
// a copy of it over `target`, to delete `target` and to rename
// `target` away, as someone with the kit folder in hand might while the
// pass runs; the record says what each attempt gave (0, or the platform's
// error). save= saves the file `name` the way editors save a file: the old
// one renamed to <name>.bak, then the same bytes written as a new <name>;
// the record's "save" says what each step gave.
//
// load= loads the library <name> by its bare name, as a flasher loads its
// helpers, and the record's "loaded" gives the path it was found at, or
// null. drop= copies that file to <path> at the run's start, as someone might
// put a file into the kit folder while the pass runs.
//
// loadtemp= loads <name> from the folder its TEMP names, as a flasher does
// that unpacks a helper there first; the record's "loaded_temp" says from
// where, or null. The record's "env" gives its PATH, TEMP and TMP. leave=
// saves each file <path> (relative, folders made as needed) in its working
// directory, holding its own path, as a flasher saves a file of its own
// beside its report; readonly= does the same and makes each one read-only.
// plantbeside= makes the files 1.log.<w>.<n>.new, n from
// 0 to 2 and <w> its working directory's name, in <folder>, as someone who
// can write a kit folder might plant the names a report comes back by.
// fill= writes to <name> in its working directory until the drive is full.
//
// An image run reads the file its first argument names, as a flasher opens
// an image (shared with other readers), and records its size and FNV-1a
// hash: the bytes that would have gone onto the card.

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string Json(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

unsigned long long Now() {
  FILETIME time;
  GetSystemTimePreciseAsFileTime(&time);
  return (static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

std::string Kind(int argc, char** argv) {
  if (argc > 1 && std::strncmp(argv[1], "-L", 2) == 0) return "query";
  if (argc > 1 && std::strcmp(argv[1], "-r") == 0) return "pre";
  if (argc > 1 && std::strcmp(argv[1], "-w") == 0) return "post";
  return "image";
}

struct Plan {
  std::string report;
  std::string append;
  std::string started;
  std::string await;
  std::string tamper;
  std::string target;
  std::string save;
  std::string load;
  std::string drop;
  std::string dropTo;
  std::string loadTemp;
  std::string leave;
  std::string readOnly;
  std::string plantBeside;
  std::string fill;
  int exitCode = 0;
  int sleepMs = 0;
  bool crash = false;
  bool vanish = false;
};

Plan ReadPlan(const std::string& kind) {
  Plan plan;
  const char* path = std::getenv("FLASHER_PLAN");
  FILE* file = path ? std::fopen(path, "rb") : nullptr;
  if (!file) return plan;
  char line[4096];
  while (std::fgets(line, sizeof line, file)) {
    line[std::strcspn(line, "\r\n")] = '\0';
    char* word = std::strtok(line, " ");
    if (!word || kind != word) continue;
    while ((word = std::strtok(nullptr, " ")) != nullptr) {
      if (std::strncmp(word, "report=", 7) == 0) plan.report = word + 7;
      if (std::strncmp(word, "append=", 7) == 0) plan.append = word + 7;
      if (std::strncmp(word, "started=", 8) == 0) plan.started = word + 8;
      if (std::strncmp(word, "await=", 6) == 0) plan.await = word + 6;
      if (std::strncmp(word, "tamper=", 7) == 0) plan.tamper = word + 7;
      if (std::strncmp(word, "target=", 7) == 0) plan.target = word + 7;
      if (std::strncmp(word, "save=", 5) == 0) plan.save = word + 5;
      if (std::strncmp(word, "load=", 5) == 0) plan.load = word + 5;
      if (std::strncmp(word, "drop=", 5) == 0) plan.drop = word + 5;
      if (std::strncmp(word, "dropto=", 7) == 0) plan.dropTo = word + 7;
      if (std::strncmp(word, "loadtemp=", 9) == 0) plan.loadTemp = word + 9;
      if (std::strncmp(word, "leave=", 6) == 0) plan.leave = word + 6;
      if (std::strncmp(word, "readonly=", 9) == 0) plan.readOnly = word + 9;
      if (std::strncmp(word, "plantbeside=", 12) == 0) plan.plantBeside = word + 12;
      if (std::strncmp(word, "fill=", 5) == 0) plan.fill = word + 5;
      if (std::strncmp(word, "exit=", 5) == 0) plan.exitCode = std::atoi(word + 5);
      if (std::strncmp(word, "sleep=", 6) == 0) plan.sleepMs = std::atoi(word + 6);
      if (std::strcmp(word, "crash") == 0) plan.crash = true;
      if (std::strcmp(word, "vanish") == 0) plan.vanish = true;
    }
  }
  std::fclose(file);
  return plan;
}

// Not CopyFile: that would give the report the source's last-write time.
void CopyReport(const std::string& from, const char* to, const char* mode) {
  FILE* in = std::fopen(from.c_str(), "rb");
  if (!in) return;
  FILE* out = std::fopen(to, mode);
  if (out) {
    char block[65536];
    std::size_t n;
    while ((n = std::fread(block, 1, sizeof block, in)) > 0) std::fwrite(block, 1, n, out);
    std::fclose(out);
  }
  std::fclose(in);
}

// The size and FNV-1a hash of the file at `path` as a JSON object, or null
// when it can't be opened for reading.
std::string ReadImage(const char* path) {
  FILE* in = std::fopen(path, "rb");
  if (!in) return "null";
  unsigned long long hash = 14695981039346656037ULL, size = 0;
  unsigned char block[65536];
  std::size_t n;
  while ((n = std::fread(block, 1, sizeof block, in)) > 0) {
    for (std::size_t i = 0; i < n; ++i) hash = (hash ^ block[i]) * 1099511628211ULL;
    size += n;
  }
  std::fclose(in);
  char text[80];
  std::snprintf(text, sizeof text, "{\"size\":%llu,\"fnv1a\":\"%016llx\"}", size, hash);
  return text;
}

unsigned long Outcome(BOOL done) { return done ? 0 : GetLastError(); }

// Writes `source`'s bytes into `target` in place, copies `source` over
// `target`, renames a copy of it over `target`, deletes `target` and
// renames it away, each as a separate attempt.
std::string Tamper(const std::string& source, const std::string& target) {
  const HANDLE into = CreateFileA(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  unsigned long written = into == INVALID_HANDLE_VALUE ? GetLastError() : 0;
  if (into != INVALID_HANDLE_VALUE) {
    FILE* in = std::fopen(source.c_str(), "rb");
    char block[65536];
    DWORD done = 0;
    for (std::size_t n; in && written == 0 && (n = std::fread(block, 1, sizeof block, in)) > 0;) {
      written = Outcome(WriteFile(into, block, static_cast<DWORD>(n), &done, nullptr));
    }
    if (in) std::fclose(in);
    CloseHandle(into);
  }
  const unsigned long copied = Outcome(CopyFileA(source.c_str(), target.c_str(), FALSE));
  const std::string spare = source + ".spare";
  unsigned long renamed = Outcome(CopyFileA(source.c_str(), spare.c_str(), FALSE));
  if (renamed == 0) renamed = Outcome(MoveFileExA(spare.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING));
  const unsigned long deleted = Outcome(DeleteFileA(target.c_str()));
  const unsigned long moved = Outcome(MoveFileA(target.c_str(), (target + ".moved").c_str()));
  return "{\"write\":" + std::to_string(written) + ",\"copy\":" + std::to_string(copied) +
         ",\"replace\":" + std::to_string(renamed) +
         ",\"delete\":" + std::to_string(deleted) + ",\"rename\":" + std::to_string(moved) + "}";
}

// Saves `name` as editors do: renamed to a backup, then written anew with
// the backup's bytes. The second step is tried only after the first.
std::string Save(const std::string& name) {
  const std::string backup = name + ".bak";
  const unsigned long renamed = Outcome(MoveFileA(name.c_str(), backup.c_str()));
  const unsigned long written = renamed == 0 ? Outcome(CopyFileA(backup.c_str(), name.c_str(), TRUE)) : renamed;
  return "{\"rename\":" + std::to_string(renamed) + ",\"write\":" + std::to_string(written) + "}";
}

// The library `name` loaded by its bare name: the path it came from as a
// JSON string, or null when none was found.
std::string Load(const std::string& name) {
  const HMODULE module = LoadLibraryA(name.c_str());
  if (module == nullptr) return "null";
  char path[MAX_PATH] = {};
  GetModuleFileNameA(module, path, MAX_PATH);
  return Json(path);
}

// The variable `name` as a JSON string, or null when it is not set.
std::string Variable(const char* name) {
  char value[32768];
  const DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
  return length == 0 || length >= sizeof value ? "null" : Json(value);
}

// Saves each of the comma-separated relative paths in `paths`, its folders
// made first, holding the path itself; read-only when `readOnly`.
void Leave(const std::string& paths, bool readOnly) {
  std::size_t start = 0;
  while (start < paths.size()) {
    std::size_t end = paths.find(',', start);
    if (end == std::string::npos) end = paths.size();
    const std::string path = paths.substr(start, end - start);
    for (std::size_t slash = path.find('\\'); slash != std::string::npos; slash = path.find('\\', slash + 1)) {
      CreateDirectoryA(path.substr(0, slash).c_str(), nullptr);
    }
    if (FILE* out = std::fopen(path.c_str(), "wb")) {
      std::fputs(path.c_str(), out);
      std::fclose(out);
    }
    if (readOnly) SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY);
    start = end + 1;
  }
}

// Makes 1.log.<w>.<n>.new for n from 0 to 2 in `folder`.
void PlantBeside(const std::string& folder) {
  char cwd[MAX_PATH] = {};
  GetCurrentDirectoryA(sizeof cwd, cwd);
  const char* leaf = std::strrchr(cwd, '\\');
  for (int n = 0; n < 3; ++n) {
    const std::string path = folder + "\\1.log." + (leaf ? leaf + 1 : cwd) + "." + std::to_string(n) + ".new";
    if (FILE* out = std::fopen(path.c_str(), "wb")) {
      std::fputs("planted", out);
      std::fclose(out);
    }
  }
}

// Writes to `name` until nothing more fits.
void Fill(const std::string& name) {
  FILE* out = std::fopen(name.c_str(), "wb");
  if (!out) return;
  static char block[65536];
  while (std::fwrite(block, 1, sizeof block, out) == sizeof block && std::fflush(out) == 0) {
  }
  std::fclose(out);
}

}  // namespace

int main(int argc, char** argv) {
  const unsigned long long started = Now();
  const std::string kind = Kind(argc, argv);
  const Plan plan = ReadPlan(kind);

  if (!plan.started.empty()) {
    if (FILE* marker = std::fopen(plan.started.c_str(), "wb")) std::fclose(marker);
  }
  for (int tick = 0; !plan.await.empty() && tick < 1200; ++tick) {
    if (GetFileAttributesA(plan.await.c_str()) != INVALID_FILE_ATTRIBUTES) break;
    Sleep(50);
  }
  if (!plan.drop.empty()) CopyFileA(plan.drop.c_str(), plan.dropTo.c_str(), FALSE);
  const std::string loaded = plan.load.empty() ? "null" : Load(plan.load);
  std::string loadedTemp = "null";
  if (!plan.loadTemp.empty()) {
    char temp[MAX_PATH] = {};
    GetTempPathA(sizeof temp, temp);
    loadedTemp = Load(temp + plan.loadTemp);
  }
  if (!plan.leave.empty()) Leave(plan.leave, false);
  if (!plan.readOnly.empty()) Leave(plan.readOnly, true);
  if (!plan.plantBeside.empty()) PlantBeside(plan.plantBeside);
  const std::string imageRead = kind == "image" && argc > 1 ? ReadImage(argv[1]) : "null";
  const std::string tampered = plan.tamper.empty() ? "null" : Tamper(plan.tamper, plan.target);
  const std::string saved = plan.save.empty() ? "null" : Save(plan.save);
  if (kind == "query" && !plan.report.empty()) CopyReport(plan.report, argv[1] + 2, "wb");
  if (kind == "query" && !plan.append.empty()) CopyReport(plan.append, argv[1] + 2, "ab");
  if (!plan.fill.empty()) Fill(plan.fill);
  if (plan.sleepMs > 0) Sleep(plan.sleepMs);

  char cwd[32768] = {};
  GetCurrentDirectoryA(sizeof cwd, cwd);
  char self[32768] = {};
  GetModuleFileNameA(nullptr, self, sizeof self);
  std::string record = "{\"kind\":" + Json(kind) + ",\"command_line\":" + Json(GetCommandLineA()) +
                       ",\"argv\":[";
  for (int i = 0; i < argc; ++i) record += (i ? "," : "") + Json(argv[i]);
  record += "],\"cwd\":" + Json(cwd) + ",\"self\":" + Json(self) +
            ",\"start\":" + std::to_string(started) + ",\"image_read\":" + imageRead +
            ",\"tamper\":" + tampered + ",\"save\":" + saved + ",\"loaded\":" + loaded +
            ",\"loaded_temp\":" + loadedTemp + ",\"env\":{\"PATH\":" + Variable("PATH") +
            ",\"TEMP\":" + Variable("TEMP") + ",\"TMP\":" + Variable("TMP") + "}";

  if (plan.crash) {
    // Record the start first: a crash leaves no end time.
    if (const char* path = std::getenv("FLASHER_RECORD")) {
      if (FILE* out = std::fopen(path, "ab")) {
        std::fprintf(out, "%s,\"end\":null}\n", record.c_str());
        std::fclose(out);
      }
    }
    *static_cast<volatile int*>(nullptr) = 0;
  }
  if (plan.vanish) {
    record += ",\"vanish\":" + std::to_string(Outcome(MoveFileA(self, (std::string(self) + ".gone").c_str())));
  }
  record += ",\"end\":" + std::to_string(Now()) + "}\n";
  if (const char* path = std::getenv("FLASHER_RECORD")) {
    if (FILE* out = std::fopen(path, "ab")) {
      std::fputs(record.c_str(), out);
      std::fclose(out);
    }
  }
  return plan.exitCode;
}
