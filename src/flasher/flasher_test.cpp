#include <gtest/gtest.h>

#include "common/code_page_standin.h"
#include "common/standin.h"
#include "flasher/flasher.h"
#include "flasher/run_command_standin.h"

namespace {

using Calls = std::vector<std::string>;

const std::string Flasher = "E:\\kit\\nvflash.exe";

class FlasherTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetStandIns(); }
};


const std::vector<std::string> None = {"explorer.exe"};
const std::vector<std::string> Another = {"explorer.exe", "C:\\tools\\NvFlash.exe"};

TEST_F(FlasherTest, TheQueryIsOneRunAfterALook) {
  EXPECT_TRUE(RunQuery(Flasher, false));
  EXPECT_TRUE(RunQuery(Flasher, true));
  EXPECT_EQ(StandInCalls(), (Calls{"ListProcessNames()", "RunCommand(nvflash.exe -L1.log -v)",
                                   "ListProcessNames()", "RunCommand(nvflash.exe -L1.log -v -i 1)"}));
  EXPECT_EQ(FlashersRun(), Calls(2, Flasher));
}

TEST_F(FlasherTest, AllThreeFlashCommandsRunEvenWhenNoneStarts) {
  // FlashImage tests Started before the exit code, so the 0 here does not pass for success.
  CommandOutcomes() = {{false, 0}, {false, 0}, {false, 0}};
  EXPECT_EQ(FlashImage(Flasher, "my card.rom", true), FlashOutcome::Failed);
  EXPECT_EQ(CallsOf("RunCommand"), (Calls{"RunCommand(nvflash.exe -r)",
                                          "RunCommand(nvflash.exe \"my card.rom\" -4 -5 -6 -A -i 1)",
                                          "RunCommand(nvflash.exe -w)"}));
  // The same file each time, even after one failed to start.
  EXPECT_EQ(FlashersRun(), Calls(3, Flasher));
}

TEST_F(FlasherTest, OnlyTheImageCommandDecidesWhetherTheImageWasWritten) {
  struct Case {
    CommandOutcome pre, image, post;
    FlashOutcome outcome;
  };
  // A -r that does not start and a -w that ends with 7 still give Written, since FlashImage drops
  // both outcomes. For the image command every nonzero code is a failure, including one with the
  // top bit set.
  const Case cases[] = {
      {{true, 0}, {true, 0}, {true, 0}, FlashOutcome::Written},
      {{false, 0}, {true, 0}, {true, 7}, FlashOutcome::Written},
      {{true, 0}, {false, 0}, {true, 0}, FlashOutcome::Failed},
      {{true, 0}, {true, 1}, {true, 0}, FlashOutcome::Failed},
      {{true, 0}, {true, 0xC0000005UL}, {true, 0}, FlashOutcome::Failed},
  };
  for (const Case& c : cases) {
    // SetUp runs once per test, not per row; without this reset the log would already hold six
    // RunCommand calls in the second row.
    ResetStandIns();
    CommandOutcomes() = {c.pre, c.image, c.post};
    EXPECT_EQ(FlashImage(Flasher, "X.rom", false), c.outcome);
    EXPECT_EQ(CallsOf("RunCommand").size(), 3u);
  }
}

TEST_F(FlasherTest, NoCommandRunsBesideAnotherFlasher) {
  // What each look finds in turn, and what ran: a flasher found before the
  // query or -r keeps everything out; one found later keeps out the image,
  // and -w while it still runs. A list that can't be had counts as none.
  const std::optional<std::vector<std::string>> unknown;
  struct Case {
    const char* name;
    std::deque<std::optional<std::vector<std::string>>> looks;  // before the query, -r, the image, -w
    CommandOutcome image;
    bool queried;
    Calls runs;
    FlashOutcome outcome;
  };
  const Calls all = {"-L1.log -v", "-r", "X.rom -4 -5 -6 -A", "-w"};
  // Each row queues exactly the looks that should be taken. A further look would fall back to the
  // empty RunningProcesses and find nothing, so only the count at the end of the loop would reveal
  // it. In the last row Failed wins over the omitted -w, because FlashImage tests the image's
  // outcome before postLeftOut.
  const Case cases[] = {
      {"none", {None, None, None, None}, {true, 0}, true, all, FlashOutcome::Written},
      {"no list to be had", {unknown, unknown, unknown, unknown}, {true, 0}, true, all, FlashOutcome::Written},
      {"before the query", {Another}, {true, 0}, false, {}, FlashOutcome::FlasherRunning},
      {"before -r", {None, Another}, {true, 0}, true, {"-L1.log -v"}, FlashOutcome::FlasherRunning},
      {"before the image, gone before -w", {None, None, Another, None}, {true, 0}, true,
       {"-L1.log -v", "-r", "-w"}, FlashOutcome::FlasherRunning},
      {"before the image and before -w", {None, None, Another, Another}, {true, 0}, true,
       {"-L1.log -v", "-r"}, FlashOutcome::FlasherRunning},
      {"before -w, the image written", {None, None, None, Another}, {true, 0}, true,
       {"-L1.log -v", "-r", "X.rom -4 -5 -6 -A"}, FlashOutcome::FlasherRunning},
      {"before -w, the image command failed", {None, None, None, Another}, {true, 1}, true,
       {"-L1.log -v", "-r", "X.rom -4 -5 -6 -A"}, FlashOutcome::Failed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetStandIns();
    ProcessListsInTurn() = c.looks;
    // Meant for the query, -r, the image and -w in turn. When the image is left out, -w takes
    // c.image instead, which changes nothing because its outcome is ignored.
    CommandOutcomes() = {{true, 0}, {true, 0}, c.image, {true, 0}};
    EXPECT_EQ(RunQuery(Flasher, false), c.queried);
    const FlashOutcome outcome = c.queried ? FlashImage(Flasher, "X.rom", false) : FlashOutcome::FlasherRunning;
    EXPECT_EQ(outcome, c.outcome);
    Calls runs;
    for (const std::string& call : CallsOf("RunCommand")) {
      // Cuts the 23 leading characters and the closing bracket: "RunCommand(nvflash.exe -r)" has
      // 26 characters, and 26 - 24 leaves the two of "-r".
      runs.push_back(call.substr(std::string("RunCommand(nvflash.exe ").size(),
                                 call.size() - std::string("RunCommand(nvflash.exe )").size()));
    }
    EXPECT_EQ(runs, c.runs);
    // A look before every command that ran, and one for each left out.
    EXPECT_EQ(CallsOf("ListProcessNames").size(), c.looks.size());
  }
}

TEST_F(FlasherTest, AFlasherRunningAnywhereOnTheMachineIsFound) {
  struct Case {
    const char* name;
    Calls processes;
    bool listFails;
    FlasherActivity activity;
  };
  // Only the text after the last separator is compared, and as a whole: "C:\nvflash.exe\other.exe"
  // yields "other.exe", and "nvflash.exe.old" does not match.
  const Case cases[] = {
      {"none", {"explorer.exe", "vbios-update.exe", "cmd.exe"}, false, FlasherActivity::None},
      {"one among others", {"explorer.exe", "nvflash.exe", "vbios-update.exe"}, false, FlasherActivity::Running},
      {"letter case aside", {"NVFlash.EXE"}, false, FlasherActivity::Running},
      {"given with its folder", {"C:\\tools\\nvflash.exe"}, false, FlasherActivity::Running},
      {"a name that only begins like it", {"nvflash.exe.old", "nvflash.ex", "xnvflash.exe"}, false,
       FlasherActivity::None},
      {"a folder named like it", {"C:\\nvflash.exe\\other.exe"}, false, FlasherActivity::None},
      {"no list", {}, true, FlasherActivity::Unknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetStandIns();
    RunningProcesses() = c.processes;
    ProcessListFails() = c.listFails;
    EXPECT_EQ(FindRunningFlasher(), c.activity);
    EXPECT_EQ(StandInCalls(), Calls{"ListProcessNames()"});
  }
}

TEST(ChooseFlasherTest, TheUpdatersFolderThenTheWorkingDirectoryAndNothingInPlaceOfOneThatCantBeHeld) {
  using enum FlasherPlace;
  using enum FlasherSource;
  const FlasherLook unread{PathRead::Failed, false, Empty};
  const FlasherLook notAnsi{PathRead::NotAnsi, false, Empty};
  // Never held by HoldFlasher; held or not, it does not count.
  const FlasherLook relative{PathRead::Exact, false, Held};
  const FlasherLook empty{PathRead::Exact, true, Empty};
  const FlasherLook held{PathRead::Exact, true, Held};
  const FlasherLook refused{PathRead::Exact, true, Refused};
  struct Case {
    const char* name;
    FlasherLook own;
    FlasherSource first;   // before the working directory is looked in
    FlasherLook work;
    FlasherSource chosen;  // once it is; `first` unless that was LookFurther
  };
  const Case cases[] = {
      {"the updater's folder's", held, OwnFolder, held, OwnFolder},
      {"one that can't be held is not passed over", refused, None, held, None},
      {"a folder without an exact ANSI spelling", notAnsi, None, held, None},
      {"none beside the updater: the working directory's", empty, LookFurther, held, WorkingDirectory},
      {"its folder can't be read", unread, LookFurther, held, WorkingDirectory},
      {"its folder is not absolute", relative, LookFurther, held, WorkingDirectory},
      {"nowhere", empty, LookFurther, empty, None},
      {"the working directory's can't be held", empty, LookFurther, refused, None},
      {"the working directory has no exact ANSI spelling", empty, LookFurther, notAnsi, None},
      {"the working directory can't be read", empty, LookFurther, unread, None},
      {"the working directory is not absolute", empty, LookFurther, relative, None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ChooseFlasher(c.own, std::nullopt), c.first);
    // What the updater's folder decides stands whatever the working
    // directory would give.
    EXPECT_EQ(ChooseFlasher(c.own, c.work), c.chosen);
  }
}

TEST_F(FlasherTest, AFolderEndingInATrailByte0x5CIsNoSeparatorBeforeTheName) {
  // In code page 932 "\x95\x5C" is one character; the name after it is not
  // the flasher's.
  TestCodePage() = CodePage932();
  // The last real separator is the one after "C:", so the name compared still includes the x and
  // the double-byte character. The path below has a true backslash after that character.
  EXPECT_FALSE(AnyIsFlasher({"C:\\x\x95\x5Cnvflash.exe"}));
  EXPECT_TRUE(AnyIsFlasher({"C:\\x\x95\x5C\\nvflash.exe"}));
}

}  // namespace
