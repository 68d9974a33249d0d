#include "app/sequence.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/stages_standin.h"
#include "common/message_box_standin.h"
#include "common/standin.h"
#include "flasher/run_command_standin.h"

namespace {

using Calls = std::vector<std::string>;

const std::string Mismatch = std::string("MessageBox(") + MismatchMessage + ", Warning, 0)";
const std::string FlashFailed = std::string("MessageBox(") + FlashFailedMessage + ", Warning, 0)";

class SequenceTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetStandIns(); }
};

TEST_F(SequenceTest, NoDeviceListEndsAtOnceWithExitCode1) {
  Stages().Scan = {false, false};
  EXPECT_EQ(UpdateSequence(), ExitNoDeviceList);
  // The working directory is never read, no flasher runs, no box is shown.
  EXPECT_EQ(StandInCalls(), Calls{"DetectBridge()"});
}

TEST_F(SequenceTest, NoImageRunsTheQueryOnlyThenShowsTheMismatchMessage) {
  Stages().Tail = "ABCDEFGHIJKLMNOP";
  EXPECT_EQ(UpdateSequence(), ExitDone);
  EXPECT_EQ(StandInCalls(), (Calls{
                                "DetectBridge()",
                                "ReadWorkDir()",
                                "StampReportPath(C:\\kit\\1.log)",
                                "LocateFlasher()",
                                "RunCommand(nvflash.exe -L1.log -v)",
                                "ReadSignOnTail(C:\\kit\\1.log, before: 7/42)",
                                "FindImage(C:\\kit\\setup.ini, ABCDEFGHIJKLMNOP)",
                                Mismatch,
                                "CloseReport(open)",
                            }));
}

TEST_F(SequenceTest, AMatchRunsTheThreeFlashCommandsInOrderThenOffersTheRestart) {
  Stages().Tail = "ABCDEFGHIJKLMNOP";
  Stages().Image = "CARD_A";
  EXPECT_EQ(UpdateSequence(), ExitDone);
  EXPECT_EQ(StandInCalls(), (Calls{
                                "DetectBridge()",
                                "ReadWorkDir()",
                                "StampReportPath(C:\\kit\\1.log)",
                                "LocateFlasher()",
                                "RunCommand(nvflash.exe -L1.log -v)",
                                "ReadSignOnTail(C:\\kit\\1.log, before: 7/42)",
                                "FindImage(C:\\kit\\setup.ini, ABCDEFGHIJKLMNOP)",
                                "RunCommand(nvflash.exe -r)",
                                "RunCommand(nvflash.exe CARD_A.rom -4 -5 -6 -A)",
                                "RunCommand(nvflash.exe -w)",
                                "OfferRestart()",
                                "CloseReport(open)",
                            }));
}

TEST_F(SequenceTest, ABridgeSelectsTheBridgeVariantsOfQueryAndImageOnly) {
  Stages().Scan = {true, true};
  Stages().Image = "CARD_A";
  EXPECT_EQ(UpdateSequence(), ExitDone);
  const Calls& calls = StandInCalls();
  EXPECT_EQ(calls[4], "RunCommand(nvflash.exe -L1.log -v -i 1)");
  EXPECT_EQ(calls[7], "RunCommand(nvflash.exe -r)");
  EXPECT_EQ(calls[8], "RunCommand(nvflash.exe CARD_A.rom -4 -5 -6 -A -i 1)");
  EXPECT_EQ(calls[9], "RunCommand(nvflash.exe -w)");
}

TEST_F(SequenceTest, AFailedImageCommandIsReportedAndNoRestartIsOffered) {
  const CommandOutcome failures[] = {{false, 0}, {true, 1}, {true, 0xC0000005UL}};
  for (const CommandOutcome& failure : failures) {
    SCOPED_TRACE(std::to_string(failure.Started) + "/" + std::to_string(failure.ExitCode));
    ResetStandIns();
    Stages().Image = "CARD_A";
    CommandOutcomes() = {{true, 0}, {true, 0}, failure, {true, 0}};
    EXPECT_EQ(UpdateSequence(), ExitFlashFailed);
    const Calls& calls = StandInCalls();
    ASSERT_EQ(calls.size(), 12u);
    // PostImage still runs: it puts the card's protection back.
    EXPECT_EQ(calls[9], "RunCommand(nvflash.exe -w)");
    EXPECT_EQ(calls[10], FlashFailed);
    EXPECT_EQ(calls[11], "CloseReport(open)");
  }
}

TEST_F(SequenceTest, TheFlasherIsLocatedOnceAndRunsAllFourCommands) {
  // Also when the located file can no longer be started for the image
  // command: that is a failed write, never a reason to look again.
  const CommandOutcome images[] = {{true, 0}, {false, 0}};
  for (const CommandOutcome& image : images) {
    SCOPED_TRACE(image.Started ? "image written" : "image command did not start");
    ResetStandIns();
    LocatedFlasher() = "\\\\srv\\share\\kit\\nvflash.exe";
    Stages().Image = "CARD_A";
    CommandOutcomes() = {{true, 0}, {true, 0}, image, {true, 0}};
    EXPECT_EQ(UpdateSequence(), image.Started ? ExitDone : ExitFlashFailed);
    const Calls& calls = StandInCalls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "LocateFlasher()"), 1);
    EXPECT_EQ(calls[3], "LocateFlasher()");
    EXPECT_EQ(calls[4], "RunCommand(nvflash.exe -L1.log -v)");
    EXPECT_EQ(FlashersRun(), Calls(4, LocatedFlasher()));
  }
}

TEST_F(SequenceTest, NoFlasherRunsNothingAndShowsTheMismatchMessage) {
  LocatedFlasher().clear();
  Stages().Image = "CARD_A";  // what a catalogue would say, were it read
  EXPECT_EQ(UpdateSequence(), ExitDone);
  EXPECT_EQ(StandInCalls(), (Calls{
                                "DetectBridge()",
                                "ReadWorkDir()",
                                "StampReportPath(C:\\kit\\1.log)",
                                "LocateFlasher()",
                                Mismatch,
                                "CloseReport(none)",
                            }));
}

TEST_F(SequenceTest, FailuresOfTheOtherCommandsGoUnexamined) {
  Stages().Image = "CARD_A";
  CommandOutcomes() = {{false, 0}, {true, 3}, {true, 0}, {false, 0}};
  EXPECT_EQ(UpdateSequence(), ExitDone);
  EXPECT_EQ(StandInCalls()[10], "OfferRestart()");
}

TEST_F(SequenceTest, AnUnreadableWorkingDirectoryBuildsNoPath) {
  Stages().WorkDirReadable = false;
  Stages().Image = "CARD_A";  // what a catalogue would say, were it read
  EXPECT_EQ(UpdateSequence(), ExitDone);
  EXPECT_EQ(StandInCalls(), (Calls{
                                "DetectBridge()",
                                "ReadWorkDir()",
                                "LocateFlasher()",
                                "RunCommand(nvflash.exe -L1.log -v)",
                                Mismatch,
                                "CloseReport(none)",
                            }));
}

TEST_F(SequenceTest, PathsAreJoinedByPlainConcatenation) {
  struct Case {
    std::string workDir, report, catalog;
  };
  const std::string longDir = "C:\\" + std::string(197, 'd');  // 200 characters
  const Case cases[] = {
      {"Q:\\", "Q:\\\\1.log", "Q:\\\\setup.ini"},
      {"C:\\" + std::string(124, 'x'), "C:\\" + std::string(124, 'x') + "\\1.log",
       "C:\\" + std::string(124, 'x') + "\\setup.ini"},
      {longDir, longDir + "\\1.log", longDir + "\\setup.ini"},
  };
  for (const Case& c : cases) {
    ResetStandIns();
    Stages().WorkDir = c.workDir;
    UpdateSequence();
    EXPECT_EQ(StandInCalls()[2], "StampReportPath(" + c.report + ")");
    EXPECT_EQ(StandInCalls()[5], "ReadSignOnTail(" + c.report + ", before: 7/42)");
    EXPECT_EQ(StandInCalls()[6], "FindImage(" + c.catalog + ", )");
  }
}

TEST_F(SequenceTest, AMissingReportIsNotReleased) {
  Stages().ReportOpens = false;
  UpdateSequence();
  EXPECT_EQ(StandInCalls().back(), "CloseReport(none)");
}

TEST_F(SequenceTest, ALongImageNameReachesTheImageCommandInFull) {
  const std::string name(30, 'N');
  Stages().Image = name;
  EXPECT_EQ(UpdateSequence(), ExitDone);
  EXPECT_EQ(StandInCalls()[8], "RunCommand(nvflash.exe " + name + ".rom -4 -5 -6 -A)");
}

}  // namespace
