#pragma once

// The form of a full path that the wide calls take past 259 characters.
// "\\?\" hands the path to the file system as it is: no "." or ".." taken
// out, no slash read as a separator, nothing cut. So it goes only before a
// path that already reads the same without it; any other path is left to
// the platform's own reading, within MAX_PATH, rather than made to name
// another file or none.

#include <string>
#include <string_view>

/// Returns `path`, a full UTF-16 path, in the long form: "\\?\" before a
/// drive's path ("C:\kit" as "\\?\C:\kit"), "\\?\UNC\" in place of a
/// share's leading "\\" ("\\srv\share" as "\\?\UNC\srv\share"). A path in
/// the long form or the device form ("\\.\") already, a relative one, and
/// one with a slash or a "." or ".." part come back unchanged.
std::wstring LongPathForm(std::wstring_view path);
