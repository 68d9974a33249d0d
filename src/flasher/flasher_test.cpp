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

TEST_F(FlasherTest, TheQueryIsOneRun) {
  RunQuery(Flasher, false);
  RunQuery(Flasher, true);
  EXPECT_EQ(StandInCalls(), (Calls{"RunCommand(nvflash.exe -L1.log -v)",
                                   "RunCommand(nvflash.exe -L1.log -v -i 1)"}));
  EXPECT_EQ(FlashersRun(), Calls(2, Flasher));
}

TEST_F(FlasherTest, AllThreeFlashCommandsRunEvenWhenNoneStarts) {
  CommandOutcomes() = {{false, 0}, {false, 0}, {false, 0}};
  EXPECT_FALSE(FlashImage(Flasher, "my card.rom", true));
  EXPECT_EQ(StandInCalls(), (Calls{"RunCommand(nvflash.exe -r)",
                                   "RunCommand(nvflash.exe \"my card.rom\" -4 -5 -6 -A -i 1)",
                                   "RunCommand(nvflash.exe -w)"}));
  // The same file each time, even after one failed to start.
  EXPECT_EQ(FlashersRun(), Calls(3, Flasher));
}

TEST_F(FlasherTest, OnlyTheImageCommandDecidesWhetherTheImageWasWritten) {
  struct Case {
    CommandOutcome pre, image, post;
    bool written;
  };
  const Case cases[] = {
      {{true, 0}, {true, 0}, {true, 0}, true},
      {{false, 0}, {true, 0}, {true, 7}, true},
      {{true, 0}, {false, 0}, {true, 0}, false},
      {{true, 0}, {true, 1}, {true, 0}, false},
      {{true, 0}, {true, 0xC0000005UL}, {true, 0}, false},
  };
  for (const Case& c : cases) {
    ResetStandIns();
    CommandOutcomes() = {c.pre, c.image, c.post};
    EXPECT_EQ(FlashImage(Flasher, "X.rom", false), c.written);
    EXPECT_EQ(StandInCalls().size(), 3u);
  }
}

TEST_F(FlasherTest, AFlasherRunningAnywhereOnTheMachineIsFound) {
  struct Case {
    const char* name;
    Calls processes;
    bool listFails;
    FlasherActivity activity;
  };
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

TEST_F(FlasherTest, AFolderEndingInATrailByte0x5CIsNoSeparatorBeforeTheName) {
  // In code page 932 "\x95\x5C" is one character; the name after it is not
  // the flasher's.
  TestCodePage() = CodePage932();
  EXPECT_FALSE(AnyIsFlasher({"C:\\x\x95\x5Cnvflash.exe"}));
  EXPECT_TRUE(AnyIsFlasher({"C:\\x\x95\x5C\\nvflash.exe"}));
}

}  // namespace
