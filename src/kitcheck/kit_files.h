#pragma once

// The kit checker's own platform reads: the kit folder and the files that
// stand in it. Platform operations (kit_files_win32.cpp; a stand-in on the
// host). The catalogue is read through ident/catalog.h, the images through
// image/rom.h.

#include <string>

/// Makes `given` a full path in `folder`; an empty `given` is the working
/// directory. Returns false when that names no existing folder.
bool ResolveKitFolder(const std::string& given, std::string& folder);

/// Returns whether a file, not a folder, stands at `path`.
bool KitFileExists(const std::string& path);
