#include "common/long_path.h"

#include <gtest/gtest.h>

namespace {

TEST(LongPathForm, OnlyAFullPathThatReadsTheSameTakesTheLongForm) {
  struct Case {
    const wchar_t* path;
    const wchar_t* form;
  };
  const Case cases[] = {
      {L"C:\\kit", L"\\\\?\\C:\\kit"},
      {L"e:\\kit\\kit.sha256", L"\\\\?\\e:\\kit\\kit.sha256"},
      {L"C:\\", L"\\\\?\\C:\\"},  // a kit at a drive's root
      {L"C:\\kit\\", L"\\\\?\\C:\\kit\\"},
      {L"C:\\kit\\*", L"\\\\?\\C:\\kit\\*"},  // a folder's listing
      {L"\\\\srv\\share\\kit", L"\\\\?\\UNC\\srv\\share\\kit"},
      {L"\\\\srv\\share", L"\\\\?\\UNC\\srv\\share"},
      // In the long form already: never "\\?\UNC\?\C:\kit".
      {L"\\\\?\\C:\\kit", L"\\\\?\\C:\\kit"},
      {L"\\\\?\\UNC\\srv\\share\\kit", L"\\\\?\\UNC\\srv\\share\\kit"},
      {L"\\\\.\\C:\\kit", L"\\\\.\\C:\\kit"},
      // Relative: the long form has no working directory to resolve it in.
      {L"kit\\kit.sha256", L"kit\\kit.sha256"},
      {L"C:kit", L"C:kit"},
      {L"\\kit", L"\\kit"},
      // The long form would keep a slash, "." or ".." as part of a name.
      {L"C:/kit", L"C:/kit"},
      {L"C:\\kit/kit.sha256", L"C:\\kit/kit.sha256"},
      {L"C:\\kit\\..\\other", L"C:\\kit\\..\\other"},
      {L"C:\\kit\\.", L"C:\\kit\\."},
      {L"\\\\srv\\share\\.\\kit", L"\\\\srv\\share\\.\\kit"},
      {L"C:\\kit\\.hidden\\..x", L"\\\\?\\C:\\kit\\.hidden\\..x"},
      {L"\\\\", L"\\\\"},
      {L"", L""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LongPathForm(c.path), c.form);
  }
}

}  // namespace
