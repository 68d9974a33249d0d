#include "app/sequence.h"
#include "common/paths_win32.h"

#include <windows.h>

bool ReadWorkDir(std::string& workDir) {
  if (!ReadCurrentDirectory(workDir)) return false;
  SetCurrentDirectoryA(workDir.c_str());
  return true;
}
