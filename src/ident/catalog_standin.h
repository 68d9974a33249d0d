#pragma once

// Knobs of the catalogue stand-in: the lists it delivers.

#include <map>
#include <string>

struct CatalogSettings {
  /// The bytes ReadSectionNames writes, cut to the buffer's size.
  std::string Names;
  /// The bytes ReadSectionEntries writes per section name, cut to the
  /// buffer's size; a name that is not here delivers nothing.
  std::map<std::string, std::string> Sections;
};

/// The stand-in's settings; put back to the defaults above by ResetStandIns().
CatalogSettings& Catalog();
