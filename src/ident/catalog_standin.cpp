#include "ident/catalog_standin.h"

#include <algorithm>

#include "common/standin.h"
#include "ident/catalog.h"

CatalogSettings& Catalog() {
  static CatalogSettings settings;
  return settings;
}

[[maybe_unused]] static const bool registered = OnStandInReset([] { Catalog() = CatalogSettings{}; });

namespace {
// Like the platform, writes no more than the buffer holds.
void Deliver(const std::string& bytes, ProfileList& list) {
  std::copy_n(bytes.begin(), std::min(bytes.size(), list.size()), list.begin());
}
}  // namespace

void ReadSectionNames(const std::string& catalogPath, ProfileList& names) {
  RecordCall("ReadSectionNames(" + catalogPath + ")");
  Deliver(Catalog().Names, names);
}

void ReadSectionEntries(const std::string& catalogPath, const char* sectionName,
                        ProfileList& entries) {
  RecordCall("ReadSectionEntries(" + catalogPath + ", " + sectionName + ")");
  const auto section = Catalog().Sections.find(sectionName);
  if (section != Catalog().Sections.end()) Deliver(section->second, entries);
}
