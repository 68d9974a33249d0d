#pragma once

// Knobs of the stand-in for the checker's own platform reads: the folders
// and files there are. The catalogue's lists are ident/catalog_standin.h's,
// the bytes of the image files image/image_file_standin.h's.

#include <set>
#include <string>

struct KitFileSettings {
  std::string WorkingDirectory = "C:\\work";                 ///< what an empty folder names
  std::set<std::string> Folders = {"C:\\kit", "C:\\work"};  ///< full paths of the folders there are
  std::set<std::string> Files;                               ///< full paths of the files there are
  /// Full paths of folders the ANSI calls can't spell exactly; a folder
  /// given relative to a working directory here is one too.
  std::set<std::string> NotAnsi;
};

/// The stand-in's settings; put back to the defaults above by ResetStandIns().
KitFileSettings& KitFiles();
