#pragma once

// What reading a folder's path gave: the platform reads it (paths_win32.h),
// and plain logic decides what may be done with it.

/// What became of reading a folder's path.
enum class PathRead {
  Exact,    ///< read whole, and its ANSI form names it exactly
  NotAnsi,  ///< read, but no ANSI text names it: it must not be used
  Failed,   ///< it can't be read
};
