#include "ident/catalog.h"

#include <windows.h>

// Both reads are given the full catalog path: a bare file name would be
// looked up in the Windows folder instead. A list that does not fit comes
// back counted as its size minus two, closed within the buffer but with its
// last string cut to fit: that string is dropped, since a cut line could
// equal a sign-on tail that the whole line does not, and a cut name could
// name another section.

namespace {
constexpr DWORD CutCount = ListCapacity - 2;
}

void ReadSectionNames(const std::string& catalogPath, ProfileList& names) {
  const DWORD count = GetPrivateProfileSectionNamesA(names.data(), static_cast<DWORD>(names.size()),
                                                     catalogPath.c_str());
  if (count == CutCount) DropCutString(names);
}

void ReadSectionEntries(const std::string& catalogPath, const char* sectionName,
                        ProfileList& entries) {
  const DWORD count = GetPrivateProfileSectionA(
      sectionName, entries.data(), static_cast<DWORD>(entries.size()), catalogPath.c_str());
  if (count == CutCount) DropCutString(entries);
}
