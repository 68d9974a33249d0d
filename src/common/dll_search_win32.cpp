#include "common/dll_search_win32.h"

#include <windows.h>

void RestrictDllSearch() {
  // Looked up rather than imported: a Windows 7 without the update that
  // brought SetDefaultDllDirectories would refuse to start a program that
  // imports it.
  using SetDefaultDllDirectoriesCall = BOOL(WINAPI*)(DWORD);
  const HMODULE kernel = GetModuleHandleA("kernel32.dll");
  const FARPROC found = kernel ? GetProcAddress(kernel, "SetDefaultDllDirectories") : nullptr;
  if (found != nullptr) {
    const auto setDefault =
        reinterpret_cast<SetDefaultDllDirectoriesCall>(reinterpret_cast<void (*)()>(found));
    if (setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32)) return;
  }
  SetDllDirectoryA("");
}
