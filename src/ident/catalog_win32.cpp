#include "ident/catalog.h"

#include <windows.h>

// Both reads are given the full catalog path: a bare file name would be
// looked up in the Windows folder instead. The counts they return are not
// needed: a list that does not fit is still closed within the buffer, and
// the walk never reads past it.

void ReadSectionNames(const std::string& catalogPath, ProfileList& names) {
  GetPrivateProfileSectionNamesA(names.data(), static_cast<DWORD>(names.size()),
                                 catalogPath.c_str());
}

void ReadSectionEntries(const std::string& catalogPath, const char* sectionName,
                        ProfileList& entries) {
  GetPrivateProfileSectionA(sectionName, entries.data(), static_cast<DWORD>(entries.size()),
                            catalogPath.c_str());
}
