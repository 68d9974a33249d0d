// Holds a named object that is not a mutex, for the end-to-end tests: an
// event under the name given, kept for the milliseconds given. Once it
// holds the name it creates the file given third, so that a test knows
// when to start the updater beside it.
//
//   name-squatter.exe <name> <ms> <marker file>

#include <windows.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const HANDLE event = CreateEventA(nullptr, TRUE, FALSE, argv[1]);
  if (event == nullptr) return 1;
  if (FILE* marker = std::fopen(argv[3], "wb")) std::fclose(marker);
  Sleep(static_cast<DWORD>(std::atoi(argv[2])));
  CloseHandle(event);
  return 0;
}
