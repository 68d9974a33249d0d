#pragma once

// Whether a folder's text names one place whatever the working directory.

#include <string_view>

/// Returns whether `folder` is an absolute Windows path: a drive letter, a
/// colon and a backslash ("C:\kit"), or a path starting with two
/// backslashes ("\\server\share\kit"). Drive-relative ("C:kit"), rooted
/// without a drive ("\kit") and relative texts ("kit", "UNC\srv\share")
/// are not: each is resolved against the working directory or its drive.
bool IsAbsoluteFolder(std::string_view folder);
