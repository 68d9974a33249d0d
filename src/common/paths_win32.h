#pragma once

// Full-length reads of the folders the programs work from. Windows only.
//
// The platform keeps paths in UTF-16; the ANSI calls that the programs and
// the flasher use see them in the ANSI code page, where a character outside
// the code page becomes a look-alike ("kitＡ" reads as "kitA", another
// folder). Each read here therefore takes the UTF-16 path and hands on its
// ANSI form only when that form names the same place.

#include <string>
#include <string_view>

#include "common/file_identity.h"
#include "common/path_read.h"

#include <windows.h>

/// Returns `text`, in this process's ANSI code page, in UTF-16; empty when
/// it can't be converted. Defined with the code page's other conversions.
std::wstring AnsiToWide(std::string_view text);

/// Reads the process's working directory whatever its length into
/// `directory`. Returns how that went; `directory` is empty unless Exact,
/// never a cut or look-alike text.
PathRead ReadCurrentDirectory(std::string& directory);

/// Reads the folder of this program's own executable as the platform gives
/// it, with its closing backslash ("C:\kit\", "E:\"), into `folder`. Returns
/// how that went; `folder` is empty unless Exact.
PathRead ReadOwnFolder(std::string& folder);

/// Makes `given`, an ANSI path, a full path into `full`, resolved against
/// the working directory as the platform resolves it. Returns how that
/// went; `full` is empty unless Exact.
PathRead ReadFullPath(const std::string& given, std::string& full);

/// Returns the full ANSI path `path` in UTF-16 in the form that the wide
/// calls take past 259 characters (LongPathForm, common/long_path.h):
/// "\\?\" before a drive's path, "\\?\UNC\" in place of a share's leading
/// "\\". Any other path comes back converted and unchanged. Empty when it
/// can't be converted.
std::wstring LongPath(const std::string& path);

/// Reads the identity of the file or folder open as `file` into `identity`.
/// Returns false when the platform does not say.
bool ReadHandleIdentity(HANDLE file, FileIdentity& identity);
