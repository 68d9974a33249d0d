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

TEST(ListedWhole, OnlyTheEndOfTheEntriesEndsAListingWhole) {
  // A listing cut short by an error is never taken for the folder: a file
  // not seen would be left out of the list, or pass as listed.
  struct Case {
    ListingStop stop;
    unsigned long error;
    bool whole;
  };
  const Case cases[] = {
      {ListingStop::Next, 18, true},     // ERROR_NO_MORE_FILES: the last entry was seen
      {ListingStop::Next, 59, false},    // ERROR_UNEXP_NET_ERR: a share that went away
      {ListingStop::Next, 64, false},    // ERROR_NETNAME_DELETED
      {ListingStop::Next, 1117, false},  // ERROR_IO_DEVICE: a stick pulled out
      {ListingStop::Next, 5, false},     // ERROR_ACCESS_DENIED
      {ListingStop::Next, 8, false},     // ERROR_NOT_ENOUGH_MEMORY
      {ListingStop::Next, 2, false},     // ERROR_FILE_NOT_FOUND: only the first ask means none by it
      {ListingStop::Next, 0, false},     // a failure the platform gave no reason for
      {ListingStop::First, 2, true},     // ERROR_FILE_NOT_FOUND: an empty drive's root
      {ListingStop::First, 18, false},
      {ListingStop::First, 3, false},    // ERROR_PATH_NOT_FOUND: the folder is gone
      {ListingStop::First, 5, false},
      {ListingStop::First, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.error) + (c.stop == ListingStop::First ? " first" : " next"));
    EXPECT_EQ(ListedWhole(c.stop, c.error), c.whole);
  }
}

}  // namespace
