#include "common/dll_search_win32.h"
#include "app/sequence.h"

#include <windows.h>

// The program takes nothing from its command line.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  // First of all: every DLL loaded from here on comes from the system folder.
  RestrictDllSearch();
  return UpdateSequence();
}
