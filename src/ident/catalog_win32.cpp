#include "ident/catalog.h"

#include <windows.h>

#include <array>

// Both reads are given the full catalog path: a bare file name would be
// looked up in the Windows folder instead. A list that does not fit comes
// back counted as its size minus two, closed within the buffer but with its
// last string cut to fit; a list that fills the buffer exactly comes back
// with the same count. Only then is the list read once more into a larger
// scratch buffer: the same count there means it was whole. A cut string is
// dropped, since a cut line could equal a sign-on tail that the whole line
// does not, and a cut name could name another section. What is compared is
// always what the 260-byte list holds.

void ReadSectionNames(const std::string& catalogPath, ProfileList& names) {
  const DWORD count = GetPrivateProfileSectionNamesA(names.data(), static_cast<DWORD>(names.size()),
                                                     catalogPath.c_str());
  if (count != AmbiguousCount) return;
  std::array<char, RecountCapacity> scratch{};
  SettleFullList(names, GetPrivateProfileSectionNamesA(scratch.data(), static_cast<DWORD>(scratch.size()),
                                                       catalogPath.c_str()));
}

void ReadSectionEntries(const std::string& catalogPath, const char* sectionName,
                        ProfileList& entries) {
  const DWORD count = GetPrivateProfileSectionA(
      sectionName, entries.data(), static_cast<DWORD>(entries.size()), catalogPath.c_str());
  if (count != AmbiguousCount) return;
  std::array<char, RecountCapacity> scratch{};
  SettleFullList(entries, GetPrivateProfileSectionA(sectionName, scratch.data(),
                                                    static_cast<DWORD>(scratch.size()), catalogPath.c_str()));
}
