#pragma once

// The kit checker's own platform reads: the kit folder and the files that
// stand in it; and its one write, the seal's list (--seal). Platform
// operations (kit_files_win32.cpp; a stand-in on the host). The catalogue is
// read through ident/catalog.h, the images through image/rom.h.

#include <cstdint>
#include <string>
#include <string_view>

/// What became of looking for the kit folder.
enum class KitFolderFound {
  Yes,      ///< an existing folder, whose full path the ANSI calls spell exactly
  No,       ///< no existing folder, or its path can't be read
  NotAnsi,  ///< its path has a character the ANSI code page lacks: the ANSI
            ///< calls would read another folder, or none, in its place
};

/// Makes `given` a full path in `folder`; an empty `given` is the working
/// directory. Returns whether that names an existing folder that the ANSI
/// calls can reach; `folder` is empty unless Yes.
KitFolderFound ResolveKitFolder(const std::string& given, std::string& folder);

/// Returns whether a file, not a folder, stands at `path`.
bool KitFileExists(const std::string& path);

/// Which file a path names, whatever name it is reached by: two paths with
/// the same identity are one file (a hard link, or a file's short name).
struct FileIdentity {
  std::uint32_t Volume = 0;  ///< the serial number of its volume
  std::uint64_t Index = 0;   ///< its index on that volume
  bool operator==(const FileIdentity&) const = default;
};

/// Reads the identity of the file at `path` into `identity`. Returns false
/// when it can't be read (no such file, or it can't be opened).
bool ReadFileIdentity(const std::string& path, FileIdentity& identity);

/// Makes the new file `name` in the folder `folder` (a full path), holding
/// `bytes`, whole or not at all: written to a file of its own in that folder
/// first, flushed, then moved to `name`. Returns false, leaving no file
/// `name` and no file of its own behind, when any step fails, also when a
/// file `name` is already there: it is never replaced.
bool WriteNewKitFile(const std::string& folder, const std::string& name, std::string_view bytes);
