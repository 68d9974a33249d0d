#include "common/dll_search_win32.h"
#include "kitcheck/kitcheck.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  RestrictDllSearch();
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  std::string out;
  const int exitCode = RunKitCheck(arguments, VBIOS_VERSION, out);
  std::fwrite(out.data(), 1, out.size(), stdout);
  return exitCode;
}
