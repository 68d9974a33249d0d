#pragma once

// Knobs of the catalogue stand-in: the lists the catalogue holds. Its reads
// deliver them as the platform does, counts included (see catalog.h).

#include <map>
#include <string>

struct CatalogSettings {
  /// The section names, each ended by its NUL (no closing NUL).
  std::string Names;
  /// The lines of each section, each ended by its NUL, by section name; a
  /// name that is not here delivers nothing.
  std::map<std::string, std::string> Sections;
};

/// The stand-in's settings; put back to the defaults above by ResetStandIns().
CatalogSettings& Catalog();
