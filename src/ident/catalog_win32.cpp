#include "ident/catalog.h"

#include <windows.h>

// Both reads are given the full catalog path: a bare file name would be
// looked up in the Windows folder instead. A list that does not fit comes
// back counted as its size minus two, closed within the buffer but with its
// last string cut to fit; a whole list whose strings and NULs take the size
// minus two or minus one comes back with the same count (catalog.cpp tells
// them apart).

std::size_t ReadSectionNamesInto(const std::string& catalogPath, std::span<char> buffer) {
  return GetPrivateProfileSectionNamesA(buffer.data(), static_cast<DWORD>(buffer.size()), catalogPath.c_str());
}

std::size_t ReadSectionEntriesInto(const std::string& catalogPath, const char* sectionName,
                                   std::span<char> buffer) {
  return GetPrivateProfileSectionA(sectionName, buffer.data(), static_cast<DWORD>(buffer.size()),
                                   catalogPath.c_str());
}
