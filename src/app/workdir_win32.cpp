#include "app/sequence.h"
#include "common/paths_win32.h"

#include <windows.h>

bool ReadWorkDir(std::string& workDir) {
  // A folder whose ANSI form is a look-alike ("kitＡ" read as "kitA") is no
  // kit folder: made the working directory by that form, it would move the
  // pass and its flasher into another folder.
  if (ReadCurrentDirectory(workDir) != PathRead::Exact) return false;
  SetCurrentDirectoryA(workDir.c_str());
  return true;
}
