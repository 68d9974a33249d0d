#include "common/absolute_folder.h"

namespace {

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

bool IsAbsoluteFolder(std::string_view folder) {
  // Only the first three bytes are looked at. None of them can be the second
  // byte of a double-byte character: a drive letter, ':' and '\' are single
  // bytes, so each starts a character of its own.
  if (folder.starts_with("\\\\")) return true;
  return folder.size() >= 3 && IsDriveLetter(folder[0]) && folder[1] == ':' && folder[2] == '\\';
}
