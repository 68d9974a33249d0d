#include "flasher/flasher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds a block from its entries, each ended by a NUL, the whole by one more.
std::wstring Block(const std::vector<std::wstring>& entries) {
  std::wstring block;
  for (const std::wstring& entry : entries) block += entry + L'\0';
  return block + L'\0';
}

constexpr const wchar_t* System = L"C:\\Windows\\system32;C:\\Windows";
constexpr const wchar_t* Temp = L"C:\\ProgramData\\stage\\temp";

TEST(ConfinedEnvironmentTest, OnlyPathTempAndTmpChangeAndOnlyToTheGivenFolders) {
  struct Case {
    const char* what;
    std::vector<std::wstring> given;
    std::vector<std::wstring> confined;
  };
  const Case cases[] = {
      {"the user's PATH and TEMP replaced, the rest as it was",
       {L"=C:=C:\\kit", L"FLASHER_PLAN=C:\\plan.txt", L"Path=C:\\Windows\\system32;C:\\Users\\u\\AppData\\Local\\"
        L"Microsoft\\WindowsApps", L"SystemRoot=C:\\Windows", L"TEMP=C:\\Users\\u\\AppData\\Local\\Temp",
        L"TMP=C:\\Users\\u\\AppData\\Local\\Temp", L"windir=C:\\Windows"},
       {L"=C:=C:\\kit", L"FLASHER_PLAN=C:\\plan.txt", std::wstring(L"PATH=") + System, L"SystemRoot=C:\\Windows",
        std::wstring(L"TEMP=") + Temp, std::wstring(L"TMP=") + Temp, L"windir=C:\\Windows"}},
      {"every spelling of a name goes, a second one too",
       {L"path=C:\\a", L"PATH=C:\\b", L"temp=C:\\t", L"Tmp=C:\\t"},
       {std::wstring(L"PATH=") + System, std::wstring(L"TEMP=") + Temp, std::wstring(L"TMP=") + Temp}},
      {"added where none were, in the platform's order",
       {L"ALLUSERSPROFILE=C:\\ProgramData", L"ProgramData=C:\\ProgramData", L"windir=C:\\Windows"},
       {L"ALLUSERSPROFILE=C:\\ProgramData", std::wstring(L"PATH=") + System, L"ProgramData=C:\\ProgramData",
        std::wstring(L"TEMP=") + Temp, std::wstring(L"TMP=") + Temp, L"windir=C:\\Windows"}},
      {"names that only begin like them stay",
       {L"MYPATH=C:\\m", L"PATHEXT=.COM;.EXE", L"TEMPLATES=C:\\t", L"TMPDIR=C:\\d"},
       {L"MYPATH=C:\\m", std::wstring(L"PATH=") + System, L"PATHEXT=.COM;.EXE", std::wstring(L"TEMP=") + Temp,
        L"TEMPLATES=C:\\t", std::wstring(L"TMP=") + Temp, L"TMPDIR=C:\\d"}},
      {"a value that holds '=' is kept whole", {L"X=a=b"},
       {std::wstring(L"PATH=") + System, std::wstring(L"TEMP=") + Temp, std::wstring(L"TMP=") + Temp, L"X=a=b"}},
      {"a block out of order keeps its order", {L"windir=C:\\Windows", L"ALLUSERSPROFILE=C:\\ProgramData"},
       {std::wstring(L"PATH=") + System, std::wstring(L"TEMP=") + Temp, std::wstring(L"TMP=") + Temp,
        L"windir=C:\\Windows", L"ALLUSERSPROFILE=C:\\ProgramData"}},
      {"an empty environment", {},
       {std::wstring(L"PATH=") + System, std::wstring(L"TEMP=") + Temp, std::wstring(L"TMP=") + Temp}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ConfinedEnvironment(Block(c.given), System, Temp), Block(c.confined));
  }
}

TEST(ConfinedEnvironmentTest, ABlockCutBeforeItsLastNulLosesNothingAndEndsRight) {
  const std::wstring cut = L"A=1" + std::wstring(1, L'\0') + L"B=2";
  EXPECT_EQ(ConfinedEnvironment(cut, System, Temp),
            Block({L"A=1", L"B=2", std::wstring(L"PATH=") + System, std::wstring(L"TEMP=") + Temp,
                   std::wstring(L"TMP=") + Temp}));
}

}  // namespace
