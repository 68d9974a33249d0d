#pragma once

// Knobs of the image-file stand-in: the bytes of the image files there are
// and how reads of them go.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

struct ImageFileSettings {
  std::map<std::string, std::string> Contents;  ///< the files OpenImageFile opens, by full path: their bytes
  std::uint64_t ZerosAfter = 0;                 ///< zero bytes each opened file holds after its Contents
  std::size_t ReadLimit = std::numeric_limits<std::size_t>::max();        ///< most bytes one read delivers
  std::uint64_t FailReadsAt = std::numeric_limits<std::uint64_t>::max();  ///< reads deliver nothing from here on
};

/// The stand-in's settings; put back to the defaults above by ResetStandIns().
ImageFileSettings& ImageFiles();

/// One ReadImageFileAt call: where it read and how much it asked for.
struct ImageFileRead {
  std::uint64_t Offset = 0;
  std::size_t Capacity = 0;
};

/// Returns every ReadImageFileAt call since the last ResetStandIns(), in
/// order; kept apart from the call log, which a file read in small blocks
/// would flood.
std::vector<ImageFileRead>& ImageFileReads();
