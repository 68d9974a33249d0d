#pragma once

// The kit checker's own platform reads: the kit folder and the files that
// stand in it; and its one write, the seal's list (--seal). Platform
// operations (kit_files_win32.cpp; a stand-in on the host). The catalogue is
// read through ident/catalog.h, the images through image/rom.h.
//
// What the updater itself reaches is looked for as the updater looks for it,
// through the ANSI calls and their 259 characters (KitFileExists,
// ReadFileIdentity). What only the seal reads (the kit folder's listing,
// each file a list holds, the list written) goes through the long path form
// (common/paths_win32.h), so that in every kit folder of up to 247
// characters a file whose path is longer (kit.sha256.sig, a companion file
// with a long name) is reached all the same.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/file_identity.h"
#include "image/rom.h"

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

/// Reads the identity of the file at `path` into `identity`. Returns false
/// when it can't be read (no such file, or it can't be opened).
bool ReadFileIdentity(const std::string& path, FileIdentity& identity);

/// Makes the new file `name` in the folder `folder` (a full path), holding
/// `bytes`, whole or not at all: written to a file of its own in that folder
/// first, flushed, then moved to `name`. Returns false, leaving no file
/// `name` and no file of its own behind, when any step fails, also when a
/// file `name` is already there: it is never replaced.
bool WriteNewKitFile(const std::string& folder, const std::string& name, std::string_view bytes);

/// One entry of a folder as the platform lists it.
struct KitFolderEntry {
  std::string Name;      ///< in the ANSI code page; with NotAnsi a spelling to tell it by, never to open
  bool Folder = false;   ///< a sub-folder (or a link to one), not a file
  bool NotAnsi = false;  ///< no ANSI text names it exactly: Name has '?' for each character the code page lacks
};

/// Lists every entry of the folder `folder` (a full path), "." and ".."
/// aside, in the platform's order, which none may rely on, into `entries`.
/// Returns false, with `entries` empty, when it can't be listed whole
/// (ListedWhole, kitcheck/kit_listing.h).
bool ListKitFolder(const std::string& folder, std::vector<KitFolderEntry>& entries);

/// What became of opening a file of the kit folder.
enum class KitFileOpen {
  Open,     ///< held open for reading
  Missing,  ///< nothing stands at the path
  Failed,   ///< there, but it can't be opened: another program holds it, it is a folder, it may not be read
};

/// Opens the file at `path`, a full path, for reading through the long
/// path form, letting others do meanwhile what `sharing` says, into `file`
/// (closed with CloseImageFile). Returns how that went: Failed, with
/// Readers, also for a file another program has open for writing.
KitFileOpen OpenKitFile(const std::string& path, ImageSharing sharing, ImageFile& file);

/// Returns `wide` in the ANSI code page with '?' for each character it
/// lacks (in UTF-8, U+FFFD for what has no form, a lone surrogate): how a
/// name or an argument with no exact spelling is told, never a path to use.
/// Windows only: the checker's entry point and listing use it.
std::string ShownAnsi(std::wstring_view wide);
