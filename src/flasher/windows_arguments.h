#pragma once

// Test helper: how a Windows program's C runtime splits its command line
// into arguments, after the program name. Used to read composed lines back.

#include <string>
#include <string_view>
#include <vector>

#include "common/code_page.h"

/// Returns the arguments of `commandLine`, the first word (the program)
/// included, split by the rules of the Microsoft C runtime, which reads the
/// line by the characters of `codePage`: the second byte of a double-byte
/// character is part of it, never a backslash, quote or blank.
inline std::vector<std::string> ParseWindowsArguments(std::string_view commandLine,
                                                      const CodePage& codePage = SingleByteCodePage) {
  std::vector<std::string> arguments;
  std::size_t i = 0;
  const std::size_t n = commandLine.size();
  while (true) {
    while (i < n && (commandLine[i] == ' ' || commandLine[i] == '\t')) ++i;
    if (i >= n) break;
    std::string argument;
    bool quoted = false;
    while (i < n && (quoted || (commandLine[i] != ' ' && commandLine[i] != '\t'))) {
      std::size_t backslashes = 0;
      while (i < n && commandLine[i] == '\\') ++backslashes, ++i;
      if (i < n && commandLine[i] == '"') {
        argument.append(backslashes / 2, '\\');
        if (backslashes % 2) {
          argument += '"';
        } else if (quoted && i + 1 < n && commandLine[i + 1] == '"') {
          argument += '"';  // "" inside quotes: a literal quote
          ++i;
        } else {
          quoted = !quoted;
        }
        ++i;
      } else {
        argument.append(backslashes, '\\');
        if (i < n && (quoted || (commandLine[i] != ' ' && commandLine[i] != '\t'))) {
          const std::size_t next = NextCharOffset(codePage, commandLine, i);
          argument.append(commandLine.substr(i, next - i));
          i = next;
        }
      }
    }
    arguments.push_back(argument);
  }
  return arguments;
}
