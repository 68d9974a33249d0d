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

// Fills `buffer` as the platform does (seen under Wine): the strings and the
// NUL that closes them when they fit with it, else their first size - 2
// bytes, the last string cut, and two NULs. The count is the strings' bytes
// but never more than size - 2, so a whole list of size - 2 or size - 1
// bytes counts as a cut one does.
std::size_t Deliver(const std::string& strings, std::span<char> buffer) {
  const std::size_t size = buffer.size();
  if (strings.size() < size) {
    std::copy(strings.begin(), strings.end(), buffer.begin());
    buffer[strings.size()] = '\0';
  } else {
    std::copy_n(strings.begin(), size - 2, buffer.begin());
    buffer[size - 2] = buffer[size - 1] = '\0';
  }
  return std::min(strings.size(), size - 2);
}

}  // namespace

std::size_t ReadSectionNamesInto(const std::string& catalogPath, std::span<char> buffer) {
  RecordCall("ReadSectionNamesInto(" + catalogPath + ", " + std::to_string(buffer.size()) + ")");
  return Deliver(Catalog().Names, buffer);
}

std::size_t ReadSectionEntriesInto(const std::string& catalogPath, const char* sectionName,
                                   std::span<char> buffer) {
  RecordCall("ReadSectionEntriesInto(" + catalogPath + ", " + sectionName + ", " + std::to_string(buffer.size()) +
             ")");
  const auto section = Catalog().Sections.find(sectionName);
  return section != Catalog().Sections.end() ? Deliver(section->second, buffer) : 0;
}
