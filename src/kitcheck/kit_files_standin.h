#pragma once

// Knobs of the stand-in for the checker's own platform reads: the folders
// and files there are, the catalogue's lists read whole, and the bytes of
// the image files and how reads of them go.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

struct KitFileSettings {
  std::string WorkingDirectory = "C:\\work";                 ///< what an empty folder names
  std::set<std::string> Folders = {"C:\\kit", "C:\\work"};  ///< full paths of the folders there are
  std::set<std::string> Files;                               ///< full paths of the files there are
  std::string Names;                               ///< what ReadWholeSectionNames delivers
  std::map<std::string, std::string> Sections;     ///< what ReadWholeSectionEntries delivers per name
  bool NamesTooLong = false;                       ///< ReadWholeSectionNames fails
  std::map<std::string, std::string> Contents;     ///< the files OpenKitFile opens, by full path: their bytes
  std::uint64_t ZerosAfter = 0;                    ///< zero bytes each opened file holds after its Contents
  std::size_t ReadLimit = std::numeric_limits<std::size_t>::max();     ///< most bytes one read delivers
  std::uint64_t FailReadsAt = std::numeric_limits<std::uint64_t>::max();  ///< reads deliver nothing from here on
};

/// The stand-in's settings; put back to the defaults above by ResetStandIns().
KitFileSettings& KitFiles();

/// One ReadKitFileAt call: where it read and how much it asked for.
struct KitFileRead {
  std::uint64_t Offset = 0;
  std::size_t Capacity = 0;
};

/// Returns every ReadKitFileAt call since the last ResetStandIns(), in order;
/// kept apart from the call log, which a file read in small blocks would flood.
std::vector<KitFileRead>& KitFileReads();
