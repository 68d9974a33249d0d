#include "common/code_page.h"
#include "common/dll_search_win32.h"
#include "kitcheck/kit_files.h"
#include "kitcheck/kitcheck.h"

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <set>
#include <string>
#include <vector>

// wmain (linked with -municode): the C runtime's ANSI argv would already
// hold look-alikes for the characters the code page lacks.
int wmain(int argc, wchar_t** argv) {
  RestrictDllSearch();
  std::vector<std::string> arguments;
  std::set<std::size_t> notAnsi;
  for (int i = 1; i < argc; ++i) {
    const std::wstring_view wide(argv[i], std::wcslen(argv[i]));
    std::string ansi;
    if (!wide.empty() && !SpellAnsiExactly(wide, ansi)) {
      notAnsi.insert(arguments.size());
      ansi = ShownAnsi(wide);
    }
    arguments.push_back(ansi);
  }
  std::string out;
  const int exitCode = RunKitCheck(arguments, VBIOS_VERSION, out, notAnsi);
  std::fwrite(out.data(), 1, out.size(), stdout);
  return exitCode;
}
