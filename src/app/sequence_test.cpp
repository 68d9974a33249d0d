#include "app/sequence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <optional>

#include "app/stages_standin.h"
#include "common/code_page_standin.h"
#include "common/message_box_standin.h"
#include "common/standin.h"
#include "flasher/run_command_standin.h"
#include "seal/seal_standin.h"

namespace {

using Calls = std::vector<std::string>;

const std::string Mismatch = std::string("MessageBox(") + MismatchMessage + ", Warning, 0)";
const std::string FlashFailed = std::string("MessageBox(") + FlashFailedMessage + ", Warning, 0)";

// The calls every pass starts with when nothing holds it back: the working
// directory, the look for a seal, both guards, the look for a running
// flasher, the flasher held, the scan.
const Calls Start = {
    "SessionCanBeSeen()",
    "ReadWorkDir()",
    "ReadSmallFile(C:\\kit\\kit.sha256)",
    "GuardKitFolder(C:\\kit\\setup.ini): taken, held",
    "GuardMachine(): taken",
    "ListProcessNames()",
    "HoldFlasher()",
    "DetectBridge()",
};

Calls Then(Calls calls, const Calls& more) {
  calls.insert(calls.end(), more.begin(), more.end());
  return calls;
}

// Then the query, after a look for another flasher, and the lookup of its
// tail, ABCDEFGHIJKLMNOP.
const Calls ThroughTheLookup = Then(Start, {
                                               "StampReportPath(C:\\kit\\1.log)",
                                               "ListProcessNames()",
                                               "RunCommand(nvflash.exe -L1.log -v)",
                                               "ReadSignOnTail(C:\\kit\\1.log, before: 7/42)",
                                               "FindImage(C:\\kit\\setup.ini, ABCDEFGHIJKLMNOP)",
                                           });


class SequenceTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetStandIns(); }
};

TEST_F(SequenceTest, NoDeviceListEndsAtOnceWithExitCode1) {
  Stages().Scan = {false, false};
  EXPECT_EQ(UpdateSequence(), ExitNoDeviceList);
  // No flasher runs, no box is shown.
  EXPECT_EQ(StandInCalls(), Then(Start, {"ReleaseFlasher(open)"}));
}

TEST_F(SequenceTest, NoImageRunsTheQueryOnlyThenShowsTheMismatchMessage) {
  // Also when the report could not be opened: the pass goes on to the same
  // end, and releases once, last, only what it holds.
  const bool opens[] = {true, false};
  for (const bool open : opens) {
    SCOPED_TRACE(open ? "a report" : "no report");
    ResetStandIns();
    Stages().Tail = "ABCDEFGHIJKLMNOP";
    Stages().ReportOpens = open;
    EXPECT_EQ(UpdateSequence(), ExitDone);
    EXPECT_EQ(StandInCalls(), Then(ThroughTheLookup, {
                                  Mismatch,
                                  "CloseImageFile(none)",
                                  "ReleaseFlasher(open)",
                                  open ? "CloseReport(open)" : "CloseReport(none)",
                              }));
  }
}

TEST_F(SequenceTest, AMatchRunsTheThreeFlashCommandsInOrderThenOffersTheRestart) {
  Stages().Tail = "ABCDEFGHIJKLMNOP";
  Stages().Image = "CARD_A";
  EXPECT_EQ(UpdateSequence(), ExitDone);
  // The image is opened and judged once, before -r, and held until the pass
  // ends, as the flasher is: the flasher reads the bytes that were judged.
  // Each command comes after a look for another flasher.
  EXPECT_EQ(StandInCalls(), Then(ThroughTheLookup, {
                                "HoldSoundImage(C:\\kit\\CARD_A.rom)",
                                "ListProcessNames()",
                                "RunCommand(nvflash.exe -r)",
                                "ListProcessNames()",
                                "RunCommand(nvflash.exe CARD_A.rom -4 -5 -6 -A)",
                                "ListProcessNames()",
                                "RunCommand(nvflash.exe -w)",
                                "OfferRestart()",
                                "CloseImageFile(open)",
                                "ReleaseFlasher(open)",
                                "CloseReport(open)",
                            }));
}

TEST_F(SequenceTest, ABridgeSelectsTheBridgeVariantsOfQueryAndImageOnly) {
  Stages().Scan = {true, true};
  Stages().Image = "CARD_A";
  EXPECT_EQ(UpdateSequence(), ExitDone);
  EXPECT_EQ(CallsOf("RunCommand"), (Calls{
                                        "RunCommand(nvflash.exe -L1.log -v -i 1)",
                                        "RunCommand(nvflash.exe -r)",
                                        "RunCommand(nvflash.exe CARD_A.rom -4 -5 -6 -A -i 1)",
                                        "RunCommand(nvflash.exe -w)",
                                    }));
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
    ASSERT_GE(calls.size(), 4u);
    // PostImage still runs: it puts the card's protection back.
    EXPECT_EQ(Calls(calls.end() - 5, calls.end()), (Calls{"RunCommand(nvflash.exe -w)", FlashFailed,
                                                          "CloseImageFile(open)", "ReleaseFlasher(open)",
                                                          "CloseReport(open)"}));
  }
}

TEST_F(SequenceTest, TheFlasherIsHeldOnceAndRunsAllFourCommands) {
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
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "HoldFlasher()"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "ReleaseFlasher(open)"), 1);
    // Held from before the query until after the last command.
    const auto held = std::find(calls.begin(), calls.end(), "HoldFlasher()");
    const auto released = std::find(calls.begin(), calls.end(), "ReleaseFlasher(open)");
    const auto firstRun = std::find(calls.begin(), calls.end(), "RunCommand(nvflash.exe -L1.log -v)");
    const auto lastRun = std::find(calls.begin(), calls.end(), "RunCommand(nvflash.exe -w)");
    EXPECT_LT(held, firstRun);
    EXPECT_LT(lastRun, released);
    EXPECT_EQ(FlashersRun(), Calls(4, LocatedFlasher()));
  }
}

TEST_F(SequenceTest, NoFlasherRunsNothingAndShowsTheMismatchMessage) {
  LocatedFlasher().clear();
  Stages().Image = "CARD_A";  // what a catalogue would say, were it read
  EXPECT_EQ(UpdateSequence(), ExitDone);
  EXPECT_EQ(StandInCalls(), Then(Start, {
                                Mismatch,
                                "CloseImageFile(none)",
                                "ReleaseFlasher(none)",
                                "CloseReport(none)",
                            }));
}

TEST_F(SequenceTest, FailuresOfTheOtherCommandsGoUnexamined) {
  Stages().Image = "CARD_A";
  CommandOutcomes() = {{false, 0}, {true, 3}, {true, 0}, {false, 0}};
  EXPECT_EQ(UpdateSequence(), ExitDone);
  EXPECT_EQ(CallsOf("OfferRestart"), Calls{"OfferRestart()"});
}

TEST_F(SequenceTest, AWorkingDirectoryNotReadExactlyBuildsNoPathAndRunsNoFlasher) {
  // Unreadable, or one whose ANSI form is a look-alike of its name: every
  // path on it, and the flasher found there, could be another kit's.
  Stages().WorkDirReadable = false;
  Stages().Image = "CARD_A";  // what a catalogue would say, were it read
  EXPECT_EQ(UpdateSequence(), ExitDone);
  // Nor a guard on the kit folder: there is no catalogue path to lock.
  EXPECT_EQ(StandInCalls(), (Calls{
                                "SessionCanBeSeen()",
                                "ReadWorkDir()",
                                "GuardMachine(): taken",
                                "ListProcessNames()",
                                "DetectBridge()",
                                Mismatch,
                                "CloseImageFile(none)",
                                "ReleaseFlasher(none)",
                                "CloseReport(none)",
                            }));
}

// The file a Windows path names: runs of separators count as one, as the
// platform reads them; the second byte 0x5C of a double-byte character is
// no separator.
std::string FileNamed(const std::string& path, const CodePage& codePage) {
  std::string named;
  for (std::size_t at = 0, next = 0; at < path.size(); at = next) {
    next = NextCharOffset(codePage, path, at);
    const bool separator = next - at == 1 && path[at] == '\\';
    if (separator && EndsWithChar(codePage, named, '\\')) continue;
    named.append(path, at, next - at);
  }
  return named;
}

// The paths in the calls that start with `prefix`, the text between the
// opening parenthesis and the first of ")" or ", ".
std::vector<std::string> PathsOf(const std::string& prefix) {
  std::vector<std::string> paths;
  for (const std::string& call : CallsOf(prefix)) {
    const std::size_t start = call.find('(') + 1;
    paths.push_back(call.substr(start, call.find_first_of(",)", start) - start));
  }
  return paths;
}

TEST_F(SequenceTest, TheReportAndTheCatalogueAreTheFilesOfTheWorkingDirectory) {
  struct Case {
    const char* name;
    std::string workDir;
    bool cp932;
  };
  const Case cases[] = {
      {"a drive's root", "Q:\\", false},
      {"127 characters", "C:\\" + std::string(124, 'x'), false},
      {"200 characters", "C:\\" + std::string(197, 'd'), false},
      {"a folder ending in a trail byte 0x5C", "C:\\kit\\\x95\x5C", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetStandIns();
    if (c.cp932) TestCodePage() = CodePage932();
    Stages().WorkDir = c.workDir;
    UpdateSequence();
    const CodePage& codePage = ActiveCodePage();
    const std::string folder = FileNamed(c.workDir + "\\", codePage);
    const std::string report = folder + "1.log", catalog = folder + "setup.ini";
    for (const char* call : {"StampReportPath", "ReadSignOnTail"}) {
      const std::vector<std::string> paths = PathsOf(call);
      ASSERT_EQ(paths.size(), 1u) << call;
      EXPECT_EQ(FileNamed(paths[0], codePage), report) << call;
    }
    for (const char* call : {"GuardKitFolder", "FindImage"}) {
      const std::vector<std::string> paths = PathsOf(call);
      ASSERT_EQ(paths.size(), 1u) << call;
      EXPECT_EQ(FileNamed(paths[0], codePage), catalog) << call;
    }
  }
}

TEST_F(SequenceTest, WhatStoodAtTheReportsPathGoesToTheReaderAsItWas) {
  // Above all a stamp the platform could not give: taken for "nothing
  // stood there", any report found later would count as this query's own.
  struct Case {
    ReportStamp before;
    std::string described;
  };
  const Case cases[] = {{{}, "unknown"}, {NoEarlierReport, "absent"}, {{true, true, 7, 42}, "7/42"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.described);
    ResetStandIns();
    Stages().Before = c.before;
    UpdateSequence();
    EXPECT_EQ(CallsOf("ReadSignOnTail"), Calls{"ReadSignOnTail(C:\\kit\\1.log, before: " + c.described + ")"});
  }
}

TEST_F(SequenceTest, ALongImageNameReachesTheImageCommandInFull) {
  const std::string name(30, 'N');
  Stages().Image = name;
  EXPECT_EQ(UpdateSequence(), ExitDone);
  EXPECT_EQ(CallsOf("HoldSoundImage"), Calls{"HoldSoundImage(C:\\kit\\" + name + ".rom)"});
  EXPECT_EQ(CallsOf("RunCommand")[2], "RunCommand(nvflash.exe " + name + ".rom -4 -5 -6 -A)");
}

TEST_F(SequenceTest, ABrokenImageIsNeverHandedToTheFlasher) {
  // Broken, or one that can't be opened shared with readers only (another
  // program has it open for writing).
  const bool opens[] = {true, false};
  for (const bool open : opens) {
    SCOPED_TRACE(open ? "broken" : "can't be held");
    ResetStandIns();
    Stages().Tail = "ABCDEFGHIJKLMNOP";
    Stages().Image = "CARD_A";
    Stages().ImageSound = false;
    Stages().ImageOpens = open;
    EXPECT_EQ(UpdateSequence(), ExitImageDamaged);
    // Only the query ran; one box names the image; no restart is offered.
    EXPECT_EQ(StandInCalls(), Then(ThroughTheLookup, {
                                  "HoldSoundImage(C:\\kit\\CARD_A.rom)",
                                  "MessageBox(The VBIOS image CARD_A.rom is missing or damaged. Nothing was "
                                  "written to your graphic card. Please copy the update kit again and check it., "
                                  "Warning, 0)",
                                  open ? "CloseImageFile(open)" : "CloseImageFile(none)",
                                  "ReleaseFlasher(open)",
                                  "CloseReport(open)",
                              }));
  }
}

TEST_F(SequenceTest, OnlyAPlainFileOfTheKitFolderReachesTheFlasher) {
  // The flasher would read these from elsewhere than the file judged, or as
  // an option: the pass ends as for a missing image, no file is opened.
  const char* const refused[] = {"\\sub\\CARD_A", "/sub/CARD_A", "C:CARD_A", "-L1", "CARD?"};
  for (const char* name : refused) {
    SCOPED_TRACE(name);
    ResetStandIns();
    Stages().Tail = "ABCDEFGHIJKLMNOP";
    Stages().Image = name;
    EXPECT_EQ(UpdateSequence(), ExitImageDamaged);
    EXPECT_EQ(StandInCalls(), Then(ThroughTheLookup, {
                                  "MessageBox(" + ImageDamagedMessage(std::string(name) + ".rom") + ", Warning, 0)",
                                  "CloseImageFile(none)",
                                  "ReleaseFlasher(open)",
                                  "CloseReport(open)",
                              }));
  }
}

TEST_F(SequenceTest, SoundNamesFlashWithTheCommandLinesTheyHadBefore) {
  struct Case {
    const char* name;
    std::string image;
    bool cp932;
    std::string command;
  };
  const Case cases[] = {
      {"blanks and dots", "CARD A.v2", false, "nvflash.exe \"CARD A.v2.rom\" -4 -5 -6 -A"},
      {"a dash inside", "CARD-A", false, "nvflash.exe CARD-A.rom -4 -5 -6 -A"},
      {"a trail byte 0x5C in code page 932", "\x95\x5C", true, "nvflash.exe \x95\x5C.rom -4 -5 -6 -A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetStandIns();
    if (c.cp932) TestCodePage() = CodePage932();
    Stages().Image = c.image;
    EXPECT_EQ(UpdateSequence(), ExitDone);
    EXPECT_EQ(CallsOf("HoldSoundImage"), Calls{"HoldSoundImage(C:\\kit\\" + c.image + ".rom)"});
    EXPECT_EQ(CallsOf("RunCommand")[2], "RunCommand(" + c.command + ")");
  }
}

TEST_F(SequenceTest, TheImageIsLookedForByCharactersInTheWorkingDirectory) {
  // A drive's root already ends in its separator; in code page 932 a
  // folder's last byte 0x5C may be half of a character.
  const std::string hyou = "\x95\x5C";
  struct Case {
    const char* name;
    std::string workDir;
    bool cp932;
    std::string image;
  };
  const Case cases[] = {
      {"a drive's root", "Q:\\", false, "Q:\\CARD_A.rom"},
      {"a folder ending in a trail byte 0x5C", "C:\\" + hyou, true, "C:\\" + hyou + "\\CARD_A.rom"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetStandIns();
    Stages().WorkDir = c.workDir;
    Stages().Image = "CARD_A";
    if (c.cp932) TestCodePage() = CodePage932();
    UpdateSequence();
    EXPECT_EQ(CallsOf("HoldSoundImage"), Calls{"HoldSoundImage(" + c.image + ")"});
  }
}

TEST_F(SequenceTest, AnotherPassKeepsThisOneFromScanningOrRunningAnything) {
  const std::string folderBusy = std::string("MessageBox(") + FolderBusyMessage + ", Warning, 0)";
  const std::string machineBusy = std::string("MessageBox(") + MachineBusyMessage + ", Warning, 0)";
  struct Case {
    const char* name;
    GuardOutcome folder, machine;
    Calls calls;
  };
  const Case cases[] = {
      {"from this folder", GuardOutcome::Busy, GuardOutcome::Taken,
       {"SessionCanBeSeen()", "ReadWorkDir()", "ReadSmallFile(C:\\kit\\kit.sha256)", "GuardKitFolder(C:\\kit\\setup.ini): busy", folderBusy}},
      {"from this folder and on this computer", GuardOutcome::Busy, GuardOutcome::Busy,
       {"SessionCanBeSeen()", "ReadWorkDir()", "ReadSmallFile(C:\\kit\\kit.sha256)", "GuardKitFolder(C:\\kit\\setup.ini): busy", folderBusy}},
      {"on this computer", GuardOutcome::Taken, GuardOutcome::Busy,
       {"SessionCanBeSeen()", "ReadWorkDir()", "ReadSmallFile(C:\\kit\\kit.sha256)", "GuardKitFolder(C:\\kit\\setup.ini): taken, held",
        "GuardMachine(): busy", machineBusy}},
      {"on this computer, the folder's guard unavailable", GuardOutcome::Unavailable, GuardOutcome::Busy,
       {"SessionCanBeSeen()", "ReadWorkDir()", "ReadSmallFile(C:\\kit\\kit.sha256)",
        "GuardKitFolder(C:\\kit\\setup.ini): unavailable, held", "GuardMachine(): busy", machineBusy}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetStandIns();
    Stages().FolderGuard = c.folder;
    Stages().MachineGuard = c.machine;
    Stages().Image = "CARD_A";
    EXPECT_EQ(UpdateSequence(), ExitAnotherPass);
    EXPECT_EQ(StandInCalls(), c.calls);
  }
}

TEST_F(SequenceTest, ARunningFlasherKeepsThisPassFromScanningOrRunningAnything) {
  // Its updater may be gone, and the guards with it.
  RunningProcesses() = {"explorer.exe", "NVFLASH.EXE"};
  Stages().Image = "CARD_A";
  EXPECT_EQ(UpdateSequence(), ExitAnotherPass);
  EXPECT_EQ(StandInCalls(), (Calls{
                                "SessionCanBeSeen()",
                                "ReadWorkDir()",
                                "ReadSmallFile(C:\\kit\\kit.sha256)",
                                "GuardKitFolder(C:\\kit\\setup.ini): taken, held",
                                "GuardMachine(): taken",
                                "ListProcessNames()",
                                std::string("MessageBox(") + FlasherBusyMessage + ", Warning, 0)",
                            }));
}

TEST_F(SequenceTest, AFlasherStartedDuringThePassEndsItWithTheFlasherBox) {
  // What the looks before the scan, the query, -r, the image and -w find.
  const std::vector<std::string> none, another = {"nvflash.exe"};
  const std::string flasherBusy = std::string("MessageBox(") + FlasherBusyMessage + ", Warning, 0)";
  struct Case {
    const char* name;
    std::deque<std::optional<std::vector<std::string>>> looks;
    std::size_t runs;
  };
  const Case cases[] = {
      {"before the query", {none, another}, 0},
      {"before -r", {none, none, another}, 1},
      {"before the image", {none, none, none, another, another}, 2},
      {"before -w", {none, none, none, none, another}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetStandIns();
    ProcessListsInTurn() = c.looks;
    Stages().Image = "CARD_A";
    EXPECT_EQ(UpdateSequence(), ExitAnotherPass);
    EXPECT_EQ(CallsOf("RunCommand").size(), c.runs);
    // One box, no restart, and everything held is released.
    EXPECT_EQ(CallsOf("MessageBox"), Calls{flasherBusy});
    EXPECT_EQ(CallsOf("OfferRestart"), Calls{});
    EXPECT_EQ(CallsOf("ReleaseFlasher"), Calls{"ReleaseFlasher(open)"});
    // Kept out before the query, no report is read and no image chosen.
    EXPECT_EQ(CallsOf("FindImage").size(), c.runs == 0 ? 0u : 1u);
  }
}

TEST_F(SequenceTest, OnlyTheCatalogueTheGuardHoldsIsRead) {
  // One that was not there to be held, or could not be opened, may be
  // there by the lookup: it is not read, whatever it would name.
  Stages().CatalogHeld = false;
  Stages().FolderGuard = GuardOutcome::Unavailable;
  Stages().Image = "CARD_A";
  EXPECT_EQ(UpdateSequence(), ExitDone);
  EXPECT_EQ(CallsOf("RunCommand"), Calls{"RunCommand(nvflash.exe -L1.log -v)"});
  EXPECT_EQ(CallsOf("FindImage"), Calls{});
  EXPECT_EQ(CallsOf("MessageBox"), Calls{Mismatch});
}

TEST_F(SequenceTest, AGuardThatCantBeHadLetsThePassGoOn) {
  // The list of running processes is held to the same rule.
  struct Case {
    GuardOutcome folder, machine;
    bool processListFails;
  };
  const Case cases[] = {{GuardOutcome::Unavailable, GuardOutcome::Taken, false},
                        {GuardOutcome::Taken, GuardOutcome::Unavailable, false},
                        {GuardOutcome::Unavailable, GuardOutcome::Unavailable, false},
                        {GuardOutcome::Taken, GuardOutcome::Taken, true}};
  for (const Case& c : cases) {
    ResetStandIns();
    Stages().FolderGuard = c.folder;
    Stages().MachineGuard = c.machine;
    ProcessListFails() = c.processListFails;
    Stages().Image = "CARD_A";
    EXPECT_EQ(UpdateSequence(), ExitDone);
    EXPECT_EQ(CallsOf("RunCommand").size(), 4u);
    EXPECT_EQ(CallsOf("OfferRestart"), Calls{"OfferRestart()"});
  }
}

// ---- A sealed kit ----------------------------------------------------------

PublicKeyValue MakeMakersKey() {
  PublicKeyValue key{};
  key.fill(0x5A);
  return key;
}
const PublicKeyValue MakersKey = MakeMakersKey();

const std::string KitImage = "C:\\kit\\CARD_A.rom";

// A kit whose list holds the stand-ins' flasher, catalogue and image, signed
// with MakersKey when `sealedBuild`, which then also builds it in.
void SealTheKit(bool sealedBuild) {
  SealFiles().HandlesAreStrings = true;
  SealFiles().KitFiles[KitImage] = Stages().ImageBytes;
  const std::string list = ManifestLineFor(TestSha256(FlasherBytes()), "nvflash.exe") +
                           ManifestLineFor(TestSha256(Stages().CatalogBytes), "setup.ini") +
                           ManifestLineFor(TestSha256(Stages().ImageBytes), "CARD_A.rom");
  SealFiles().SmallFiles["C:\\kit\\kit.sha256"] = list;
  SealFiles().StagedFiles["1.log"] = "the query's report";
  if (!sealedBuild) return;
  Stages().SealKey = MakersKey;
  SealFiles().SmallFiles["C:\\kit\\kit.sha256.sig"] = DerSignature(StandInSign(MakersKey, list));
}

std::string SealBox(const std::string& what) {
  return "MessageBox(The update kit is not the one its maker sealed: " + what +
         ". Nothing was written to your graphic card. Please copy the update kit again from its source., "
         "Warning, 0)";
}

std::string NotStagedBox(const std::string& what) {
  return "MessageBox(The update kit could not be copied to a folder that only administrators can change: " + what +
         ". Nothing was written to your graphic card. Please start the update as an administrator, with free "
         "space on the system drive., Warning, 0)";
}

TEST_F(SequenceTest, AKitWithAListRunsItsFlasherFromCopiesHashedThroughTheHandlesThatHoldThem) {
  for (const bool sealedBuild : {true, false}) {
    SCOPED_TRACE(sealedBuild ? "a sealed build" : "an unsealed build with a list");
    ResetStandIns();
    Stages().Image = "CARD_A";
    Stages().Tail = "ABCDEFGHIJKLMNOP";
    SealTheKit(sealedBuild);
    EXPECT_EQ(UpdateSequence(), ExitDone);
    Calls start = {"SessionCanBeSeen()", "ReadWorkDir()", "ReadSmallFile(C:\\kit\\kit.sha256)"};
    if (sealedBuild) start = Then(start, {"ReadSmallFile(C:\\kit\\kit.sha256.sig)", "VerifySignature()"});
    // The catalogue held with writers shut out; the flasher and the
    // catalogue copied through the handles that hold them and hashed as
    // copied, before the scan; the query, the lookup, the image and every
    // command in the staged folder; the report back in the kit folder, and
    // the staged folder gone, last.
    const std::string beside = "1.log.stage.0.new";
    const std::string in = " in C:\\ProgramData\\stage, TEMP C:\\ProgramData\\stage\\vbios-update.temp";
    EXPECT_EQ(StandInCalls(),
              Then(start, {
                              "GuardKitFolder(C:\\kit\\setup.ini, writers shut): taken, held",
                              "GuardMachine(): taken",
                              "ListProcessNames()",
                              "HoldFlasher()",
                              "MakeStage(C:\\kit)",
                              "CopyIntoStage(nvflash.exe from its handle)",
                              "HashOpenFile(open)",
                              "CopyIntoStage(setup.ini from its handle)",
                              "HashOpenFile(open)",
                              "StageRoom(C:\\ProgramData\\stage)",
                              "DetectBridge()",
                              "StampReportPath(C:\\ProgramData\\stage\\1.log)",
                              "ListProcessNames()",
                              "RunCommand(nvflash.exe -L1.log -v" + in + ")",
                              "StageRoom(C:\\ProgramData\\stage)",
                              "ReadSignOnTail(C:\\ProgramData\\stage\\1.log, before: 7/42)",
                              "FindImage(C:\\ProgramData\\stage\\setup.ini, ABCDEFGHIJKLMNOP)",
                              "CopyIntoStage(CARD_A.rom from C:\\kit\\CARD_A.rom)",
                              "HashOpenFile(open)",
                              "HoldSoundImage(C:\\ProgramData\\stage\\CARD_A.rom)",
                              "ListProcessNames()",
                              "RunCommand(nvflash.exe -r" + in + ")",
                              "ListProcessNames()",
                              "RunCommand(nvflash.exe CARD_A.rom -4 -5 -6 -A" + in + ")",
                              "ListProcessNames()",
                              "RunCommand(nvflash.exe -w" + in + ")",
                              "CloseImageFile(open)",
                              "ReleaseFlasher(open)",
                              "CloseReport(open)",
                              "StagedFileSize(1.log)",
                              "MakeInKit(" + beside + ")",
                              "CopyStagedInto(1.log to " + beside + ")",
                              "ReadyKitTarget(1.log)",
                              "ReplaceInKit(" + beside + " over 1.log)",
                              "CloseKitFile(" + beside + ")",
                              "ListStaged()",
                              "LetGoOfStage(C:\\ProgramData\\stage, 3 files)",
                              "ListStaged()",
                              "RemoveStagedEntry(C:\\ProgramData\\stage, folder)",
                              // A forced restart may end the process at once.
                              "OfferRestart()",
                          }));
    EXPECT_EQ(FlashersRun(), Calls(4, "C:\\ProgramData\\stage\\nvflash.exe"));
  }
}

TEST_F(SequenceTest, AKitWithoutAListIsNotStaged) {
  Stages().Image = "CARD_A";
  EXPECT_EQ(UpdateSequence(), ExitDone);
  EXPECT_EQ(CallsOf("MakeStage"), Calls{});
  EXPECT_EQ(CallsOf("StagedFileSize"), Calls{});
  EXPECT_EQ(CallsOf("ListStaged"), Calls{});
  // Its flasher runs in the kit folder, with this process's environment.
  EXPECT_EQ(CallsOf("RunCommand")[0], "RunCommand(nvflash.exe -L1.log -v)");
  EXPECT_EQ(FlashersRun(), Calls(4, "C:\\kit\\nvflash.exe"));
}

TEST_F(SequenceTest, AStagedFolderThatStaysHeldLeavesThePassItsOwnOutcome) {
  Stages().Image = "CARD_A";
  SealTheKit(true);
  SealFiles().RemovalFailures[""] = StageRemovalAttempts;
  EXPECT_EQ(UpdateSequence(), ExitDone);
  EXPECT_EQ(CallsOf("PauseStageRemoval").size(), StageRemovalAttempts - 1);
  EXPECT_EQ(StandInCalls().back(), "OfferRestart()");
}

TEST_F(SequenceTest, TheReportGoesBackOnEveryWayOutOfAStagedPassThatRanTheQuery) {
  struct Case {
    const char* what;
    void (*arrange)();
    int exitCode;
    bool reportBack;
  };
  const Case cases[] = {
      {"flashed", [] {}, ExitDone, true},
      {"no image for the card", [] { Stages().Image.reset(); }, ExitDone, true},
      {"an image the list leaves out", [] { Stages().Image = "CARD_B"; }, ExitSealBroken, true},
      {"a damaged image", [] { Stages().ImageSound = false; }, ExitImageDamaged, true},
      {"a failed image command", [] { CommandOutcomes() = {{true, 0}, {true, 0}, {true, 1}}; }, ExitFlashFailed,
       true},
      // No query ran: nothing to bring back, but the staged folder goes.
      {"no device list", [] { Stages().Scan = {false, false}; }, ExitNoDeviceList, false},
      // The report may be cut short: the kit keeps its own.
      {"a drive that filled up during the query",
       [] { SealFiles().Rooms = {RoomBeforeQuery, RoomAfterQuery - 1}; }, ExitNotStaged, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetStandIns();
    Stages().Image = "CARD_A";
    SealTheKit(true);
    c.arrange();
    EXPECT_EQ(UpdateSequence(), c.exitCode);
    Calls calls = StandInCalls();
    if (calls.back() == "OfferRestart()") calls.pop_back();
    // The report, then what else the flasher left, then the folder goes.
    const Calls last(calls.end() - (c.reportBack ? 5 : 3), calls.end());
    Calls expected;
    if (c.reportBack) expected = {"CloseKitFile(1.log.stage.0.new)", "ListStaged()"};
    expected.push_back(CallsOf("LetGoOfStage").at(0));
    expected.push_back("ListStaged()");
    expected.push_back("RemoveStagedEntry(C:\\ProgramData\\stage, folder)");
    EXPECT_EQ(last, expected);
  }
}

TEST_F(SequenceTest, AKitNotTheOneSealedOrNotStagedEndsThePassWithNoFlasherCommandAfterIt) {
  struct Case {
    const char* what;
    void (*spoil)();
    std::string box;
    int exitCode;
    std::size_t runs;  // flasher commands that ran: the query at most
  };
  const Case cases[] = {
      {"a changed catalogue", [] { Stages().CatalogBytes += "[CARD_B]"; }, SealBox("setup.ini has been changed"),
       ExitSealBroken, 0},
      {"a catalogue the guard could not hold", [] { Stages().CatalogHeld = false; },
       SealBox("setup.ini is missing"), ExitSealBroken, 0},
      {"a changed flasher", [] { FlasherBytes() += "!"; }, SealBox("nvflash.exe has been changed"), ExitSealBroken,
       0},
      {"no flasher", [] { LocatedFlasher().clear(); }, SealBox("nvflash.exe is missing"), ExitSealBroken, 0},
      {"no list", [] { SealFiles().SmallFiles.erase("C:\\kit\\kit.sha256"); },
       SealBox("its seal kit.sha256 is missing"), ExitSealBroken, 0},
      {"a list that can't be read", [] { SealFiles().SmallFileFaults["C:\\kit\\kit.sha256"] = SmallFileRead::Failed; },
       SealBox("its seal kit.sha256 can't be read"), ExitSealBroken, 0},
      {"no signature", [] { SealFiles().SmallFiles.erase("C:\\kit\\kit.sha256.sig"); },
       SealBox("the signature kit.sha256.sig is missing"), ExitSealBroken, 0},
      {"a signature that can't be read",
       [] { SealFiles().SmallFileFaults["C:\\kit\\kit.sha256.sig"] = SmallFileRead::Failed; },
       SealBox("the signature kit.sha256.sig can't be read"), ExitSealBroken, 0},
      {"a signature that is not the maker's", [] { SealFiles().SmallFiles["C:\\kit\\kit.sha256.sig"][9] ^= 1; },
       SealBox("the signature kit.sha256.sig is not its maker's"), ExitSealBroken, 0},
      {"another image in its place", [] { SealFiles().KitFiles[KitImage] = "another image"; },
       SealBox("CARD_A.rom has been changed"), ExitSealBroken, 1},
      // Changed and damaged: told as not the one sealed.
      {"a changed image that is also damaged",
       [] { SealFiles().KitFiles[KitImage] += "!"; Stages().ImageSound = false; },
       SealBox("CARD_A.rom has been changed"), ExitSealBroken, 1},
      {"no image", [] { SealFiles().KitFiles.erase(KitImage); }, SealBox("CARD_A.rom is missing"), ExitSealBroken, 1},
      {"an image that can't be read", [] { SealFiles().CopyFaults["CARD_A.rom"] = StageCopy::SourceUnreadable; },
       SealBox("CARD_A.rom can't be read"), ExitSealBroken, 1},
      {"an image the list leaves out", [] { Stages().Image = "CARD_B"; },
       SealBox("CARD_B.rom is not listed in its seal"), ExitSealBroken, 1},
      {"no staged folder", [] { SealFiles().StageMade = false; }, NotStagedBox("the folder can't be made"),
       ExitNotStaged, 0},
      {"no room for the catalogue", [] { SealFiles().CopyFaults["setup.ini"] = StageCopy::NotWritten; },
       NotStagedBox("setup.ini can't be copied there"), ExitNotStaged, 0},
      {"no room for the image", [] { SealFiles().CopyFaults["CARD_A.rom"] = StageCopy::NotWritten; },
       NotStagedBox("CARD_A.rom can't be copied there"), ExitNotStaged, 1},
      {"no room for the report", [] { SealFiles().Rooms = {RoomBeforeQuery - 1}; },
       NotStagedBox("there is no room there for the flasher's report"), ExitNotStaged, 0},
      {"a drive that filled up during the query", [] { SealFiles().Rooms = {RoomBeforeQuery, RoomAfterQuery - 1}; },
       NotStagedBox("there is no room there for the flasher's report"), ExitNotStaged, 1},
      {"one file listed under two names",
       [] { SealFiles().Identities["nvflash.exe"] = SealFiles().Identities["setup.ini"] = {7, 42}; },
       SealBox("setup.ini is a file its seal lists under another name as well"), ExitSealBroken, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetStandIns();
    Stages().Image = "CARD_A";
    SealTheKit(true);
    c.spoil();
    EXPECT_EQ(UpdateSequence(), c.exitCode);
    EXPECT_EQ(CallsOf("MessageBox"), Calls{c.box});
    EXPECT_EQ(CallsOf("RunCommand").size(), c.runs);
    EXPECT_EQ(CallsOf("OfferRestart"), Calls{});
    if (c.runs == 0) {
      EXPECT_EQ(CallsOf("DetectBridge"), Calls{});
    }
    // A staged folder made is always removed.
    EXPECT_EQ(CallsOf("LetGoOfStage").size(), CallsOf("MakeStage").size() - (SealFiles().StageMade ? 0 : 1));
  }
}

TEST_F(SequenceTest, AnotherPassIsToldBeforeABrokenSeal) {
  // The seal's verdict counts only for a pass that holds the guards.
  Stages().FolderGuard = GuardOutcome::Busy;
  Stages().SealKey = MakersKey;  // and no list
  EXPECT_EQ(UpdateSequence(), ExitAnotherPass);
  EXPECT_EQ(CallsOf("MessageBox"), Calls{std::string("MessageBox(") + FolderBusyMessage + ", Warning, 0)"});
}

TEST_F(SequenceTest, OnAStationNobodySeesNoBoxIsShownAndTheExitCodeSaysWhatItWouldHave) {
  // A deployment tool's pass: a box there never returns, and the tool
  // turns 3010 into a restart of its own.
  struct Case {
    const char* what;
    void (*arrange)();
    int seenExit;
    int hiddenExit;
    bool box;  // a box where the pass can be seen; else the restart question
  };
  const Case cases[] = {
      {"an image written", [] {}, ExitDone, ExitRestartNeeded, false},
      {"no image for this BIOS", [] { Stages().Image.reset(); }, ExitDone, ExitDone, true},
      {"a failed image write", [] { CommandOutcomes() = {{true, 0}, {true, 0}, {true, 1}}; }, ExitFlashFailed,
       ExitFlashFailed, true},
      {"a damaged image", [] { Stages().ImageSound = false; }, ExitImageDamaged, ExitImageDamaged, true},
      {"another pass", [] { Stages().FolderGuard = GuardOutcome::Busy; }, ExitAnotherPass, ExitAnotherPass, true},
      {"a broken seal", [] { FlasherBytes() += "!"; }, ExitSealBroken, ExitSealBroken, true},
      {"a kit that could not be staged", [] { SealFiles().StageMade = false; }, ExitNotStaged, ExitNotStaged, true},
      {"no device list", [] { Stages().Scan = {false, false}; }, ExitNoDeviceList, ExitNoDeviceList, false},
  };
  for (const Case& c : cases) {
    Calls commandsSeen;
    for (const bool seen : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (seen ? ", seen" : ", nobody sees it"));
      ResetStandIns();
      Stages().Image = "CARD_A";
      SealTheKit(true);
      SessionSeen() = seen;
      c.arrange();
      EXPECT_EQ(UpdateSequence(), seen ? c.seenExit : c.hiddenExit);
      EXPECT_EQ(CallsOf("SessionCanBeSeen").size(), 1u);
      EXPECT_EQ(CallsOf("MessageBox").size(), seen && c.box ? 1u : 0u);
      const bool asked = seen && c.seenExit == ExitDone && !c.box;
      EXPECT_EQ(CallsOf("OfferRestart").size(), asked ? 1u : 0u);
      // The same flasher commands either way, and the stage ends as ever.
      if (seen) commandsSeen = CallsOf("RunCommand");
      EXPECT_EQ(CallsOf("RunCommand"), commandsSeen);
      EXPECT_EQ(CallsOf("LetGoOfStage").size(), CallsOf("MakeStage").size() - (SealFiles().StageMade ? 0 : 1));
    }
  }
}

}  // namespace
