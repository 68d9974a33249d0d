#pragma once

#include <cstdint>

/// Which file a path names, whatever name it is reached by: two paths with
/// the same identity are one file (a hard link, or a file's short name).
struct FileIdentity {
  std::uint32_t Volume = 0;  ///< the serial number of its volume
  std::uint64_t Index = 0;   ///< its index on that volume
  bool operator==(const FileIdentity&) const = default;
};
