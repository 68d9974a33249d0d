#pragma once

// Full-length reads of the two folders the program works from. Windows only.

#include <string>

/// Reads the process's working directory whatever its length. Returns false
/// when it can't be read; `directory` is then empty, never a cut text.
bool ReadCurrentDirectory(std::string& directory);

/// Reads the folder of this program's own executable as the platform gives
/// it, with its closing backslash ("C:\kit\", "E:\"). Returns false when
/// it can't be read.
bool ReadOwnFolder(std::string& folder);
