// Holds what another program could hold beside the updater, for the
// end-to-end tests, for the milliseconds given; once it holds it, it creates
// the marker file, so that a test knows when to start the updater.
//
//   holder.exe event <name> <ms> <marker>
//       an event, not a mutex, under the name given;
//   holder.exe symlink <object name> <ms> <marker>
//       a symbolic link object under the full object name given (such as
//       \BaseNamedObjects\x), leading to a path that does not exist;
//   holder.exe lock <file> <hex offset> <ms> <marker>
//       an exclusive lock on the one byte at that offset of the file, taken
//       on a handle open for reading and writing and shared in every way;
//   holder.exe write <file> <ms> <marker>
//       the file open for writing, as a program that copies or edits it
//       has it, shared with readers and writers.

#include <windows.h>
#include <winternl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool HoldEvent(const char* name) { return CreateEventA(nullptr, TRUE, FALSE, name) != nullptr; }

bool HoldSymbolicLink(const char* name) {
  using Create = LONG(NTAPI*)(HANDLE*, ACCESS_MASK, OBJECT_ATTRIBUTES*, UNICODE_STRING*);
  const auto create = reinterpret_cast<Create>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtCreateSymbolicLinkObject")));
  if (!create) return false;
  wchar_t wideName[512];
  if (MultiByteToWideChar(CP_ACP, 0, name, -1, wideName, 512) == 0) return false;
  wchar_t wideTarget[] = L"\\BaseNamedObjects\\nowhere\\at-all";
  UNICODE_STRING objectName = {static_cast<USHORT>(wcslen(wideName) * 2), static_cast<USHORT>(sizeof wideName),
                               wideName};
  UNICODE_STRING target = {static_cast<USHORT>(wcslen(wideTarget) * 2), static_cast<USHORT>(sizeof wideTarget),
                           wideTarget};
  OBJECT_ATTRIBUTES attributes = {};
  attributes.Length = sizeof attributes;
  attributes.ObjectName = &objectName;
  HANDLE link = nullptr;
  return create(&link, 0xF0001 /* SYMBOLIC_LINK_ALL_ACCESS */, &attributes, &target) >= 0;
}

bool HoldLock(const char* path, const char* hexOffset) {
  const HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const unsigned long long offset = std::strtoull(hexOffset, nullptr, 16);
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at) != FALSE;
}

bool HoldForWriting(const char* path) {
  return CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, nullptr) != INVALID_HANDLE_VALUE;
}

}  // namespace

int main(int argc, char** argv) {
  bool held = false;
  if (argc == 5 && std::strcmp(argv[1], "event") == 0) {
    held = HoldEvent(argv[2]);
  } else if (argc == 5 && std::strcmp(argv[1], "symlink") == 0) {
    held = HoldSymbolicLink(argv[2]);
  } else if (argc == 6 && std::strcmp(argv[1], "lock") == 0) {
    held = HoldLock(argv[2], argv[3]);
  } else if (argc == 5 && std::strcmp(argv[1], "write") == 0) {
    held = HoldForWriting(argv[2]);
  } else {
    return 2;
  }
  if (!held) return 1;
  if (FILE* marker = std::fopen(argv[argc - 1], "wb")) std::fclose(marker);
  // What is held ends with the process.
  Sleep(static_cast<DWORD>(std::atoi(argv[argc - 2])));
  return 0;
}
