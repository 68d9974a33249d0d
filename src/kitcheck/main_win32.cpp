#include "common/code_page.h"
#include "common/dll_search_win32.h"
#include "kitcheck/kitcheck.h"

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <set>
#include <string>
#include <vector>

namespace {

// `wide` in the ANSI code page with '?' for each character it lacks: how an
// argument with no exact spelling is told, never a path to use.
std::string Shown(std::wstring_view wide) {
  const int wideLength = static_cast<int>(wide.size());
  const int size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), wideLength, nullptr, 0, "?",
                                       nullptr);
  std::string shown(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
  if (size > 0) {
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), wideLength, shown.data(), size, "?", nullptr);
  }
  return shown;
}

}  // namespace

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
      ansi = Shown(wide);
    }
    arguments.push_back(ansi);
  }
  std::string out;
  const int exitCode = RunKitCheck(arguments, VBIOS_VERSION, out, notAnsi);
  std::fwrite(out.data(), 1, out.size(), stdout);
  return exitCode;
}
