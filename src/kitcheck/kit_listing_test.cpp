#include "kitcheck/kit_listing.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "common/code_page_standin.h"
#include "kitcheck/kit_test_support.h"

namespace {

using Found = std::pair<std::string, std::string>;  // code, file

struct ListingCase {
  const char* name;
  std::vector<KitFolderEntry> entries;  // in the platform's order
  Strings others;
  std::vector<Found> problems;
  bool signature = false;
  bool cp932 = false;
};

const Strings Used = {"nvflash.exe", "setup.ini", "CARD_A.rom"};

TEST(SortKitListing, ListsEveryFileButTheSealsOwnInByteOrderAndNamesWhatNoListHolds) {
  const ListingCase cases[] = {
      {"nothing there", {}, {}, {}},
      // The used files are the updater's (letter case aside), the four never
      // listed are left out, and the rest come in byte order, whatever the
      // platform's: 0xE9 after the ASCII letters, as unsigned bytes.
      {"companions", {{"readme.txt"}, {"\xE9t\xE9.txt"}, {"helper.dll"}, {"NVFLASH.EXE"}, {"Setup.ini"},
                      {"card_a.ROM"}, {"_x"}, {"B-data.bin"}, {"1.LOG"}, {"KIT.SHA256"}, {"Vbios-Update.exe"}},
       {"B-data.bin", "_x", "helper.dll", "readme.txt", "\xE9t\xE9.txt"}, {}},
      {"a signature from before", {{"kit.sha256.sig"}, {"nvflash.exe"}}, {}, {}, true},
      // The staged flasher would miss each of these: never left out in silence.
      {"entries no list holds",
       {{"zeta.dat"}, {"data", true}, {"kit\x3F.dll", false, true}, {"-x.bin"}, {"notes."}, {"notes "},
        {std::string(256, 'n')}, {"Helper.dll"}, {"helper.dll"}, {"sub", true, true}, {"a\"b"}},
       {"Helper.dll", "zeta.dat"},
       {{"seal-name-unlistable", "-x.bin"}, {"seal-name-unlistable", "a\"b"}, {"seal-subfolder", "data"},
        {"seal-name-unlistable", "helper.dll"}, {"seal-name-not-ansi", "kit?.dll"},
        {"seal-name-unlistable", std::string(256, 'n')}, {"seal-name-unlistable", "notes "},
        {"seal-name-unlistable", "notes."}, {"seal-subfolder", "sub"}}},
      // A second byte 0x5C is no backslash; a lead byte cut off is no character.
      {"code page 932", {{"\x83\x5C.bin"}, {"x\x83"}}, {"\x83\x5C.bin"}, {{"seal-name-unlistable", "x\x83"}}, false,
       true},
  };
  for (const ListingCase& c : cases) {
    SCOPED_TRACE(c.name);
    ResetStandIns();
    if (c.cp932) TestCodePage() = CodePage932();
    const KitListing listing = SortKitListing(TestCodePage(), c.entries, Used);
    EXPECT_EQ(listing.Others, c.others);
    std::vector<Found> problems;
    for (const KitProblem& problem : listing.Problems) {
      problems.emplace_back(problem.Code, problem.File);
      EXPECT_TRUE(problem.Section.empty());
    }
    EXPECT_EQ(problems, c.problems);
    EXPECT_EQ(listing.SignatureThere, c.signature);
  }
}

}  // namespace
