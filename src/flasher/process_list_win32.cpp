#include "flasher/flasher.h"

#include <windows.h>
#include <tlhelp32.h>

bool ListProcessNames(std::vector<std::string>& names) {
  names.clear();
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return false;
  PROCESSENTRY32 entry = {};
  entry.dwSize = sizeof entry;
  // The list holds at least this process: an empty one was not had.
  bool more = Process32First(snapshot, &entry) != FALSE;
  const bool listed = more;
  while (more) {
    // A process without threads has ended; only a handle keeps its entry.
    if (entry.cntThreads > 0) names.emplace_back(entry.szExeFile);
    more = Process32Next(snapshot, &entry) != FALSE;
  }
  CloseHandle(snapshot);
  return listed;
}
