#pragma once

// Knobs of the stand-in for the checker's own platform reads: the folders
// and files there are and the catalogue's lists read whole. The bytes of
// the image files are image/image_file_standin.h's.

#include <map>
#include <set>
#include <string>

struct KitFileSettings {
  std::string WorkingDirectory = "C:\\work";                 ///< what an empty folder names
  std::set<std::string> Folders = {"C:\\kit", "C:\\work"};  ///< full paths of the folders there are
  std::set<std::string> Files;                               ///< full paths of the files there are
  std::string Names;                               ///< what ReadWholeSectionNames delivers
  std::map<std::string, std::string> Sections;     ///< what ReadWholeSectionEntries delivers per name
  bool NamesTooLong = false;                       ///< ReadWholeSectionNames fails
};

/// The stand-in's settings; put back to the defaults above by ResetStandIns().
KitFileSettings& KitFiles();
