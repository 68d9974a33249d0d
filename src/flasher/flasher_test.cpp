#include <gtest/gtest.h>

#include "common/standin.h"
#include "flasher/flasher.h"
#include "flasher/run_command_standin.h"

namespace {

using Calls = std::vector<std::string>;

class FlasherTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetStandIns(); }
};

TEST_F(FlasherTest, TheQueryIsOneRun) {
  RunQuery(false);
  RunQuery(true);
  EXPECT_EQ(StandInCalls(), (Calls{"RunCommand(nvflash.exe -L1.log -v)",
                                   "RunCommand(nvflash.exe -L1.log -v -i 1)"}));
}

TEST_F(FlasherTest, AllThreeFlashCommandsRunEvenWhenNoneStarts) {
  CommandOutcomes() = {{false, 0}, {false, 0}, {false, 0}};
  EXPECT_FALSE(FlashImage("my card.rom", true));
  EXPECT_EQ(StandInCalls(), (Calls{"RunCommand(nvflash.exe -r)",
                                   "RunCommand(nvflash.exe \"my card.rom\" -4 -5 -6 -A -i 1)",
                                   "RunCommand(nvflash.exe -w)"}));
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
    EXPECT_EQ(FlashImage("X.rom", false), c.written);
    EXPECT_EQ(StandInCalls().size(), 3u);
  }
}

}  // namespace
