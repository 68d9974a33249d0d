#include "common/absolute_folder.h"

#include <gtest/gtest.h>

namespace {

TEST(AbsoluteFolder, OnlyADrivePathOrAServerPathIsAbsolute) {
  struct Case {
    const char* folder;
    bool absolute;
  };
  const Case cases[] = {
      {"C:\\kit", true},
      {"e:\\", true},  // a program at a drive's root keeps the separator
      {"\\\\server\\share\\kit", true},
      {"\\\\?\\C:\\kit", true},
      // How Wine gives the folder of a program started from \\srv\share:
      // relative, it would name a folder under the working directory.
      {"UNC\\srv\\share\\kit", false},
      {"kit", false},
      {"C:kit", false},  // relative to drive C:'s own working directory
      {"C:", false},
      // Rooted on the working directory's drive, which need not be the
      // program's: the safe reading is not absolute.
      {"\\kit", false},
      {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsAbsoluteFolder(c.folder), c.absolute) << c.folder;
  }
}

}  // namespace
