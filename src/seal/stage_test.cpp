#include "seal/stage.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <optional>

#include "common/standin.h"
#include "seal/seal_standin.h"

namespace {

using Names = std::vector<std::string>;

std::string Line(const std::string& bytes, const std::string& name) {
  return ManifestLineFor(TestSha256(bytes), name);
}

std::vector<ManifestLine> Lines(const std::string& list) { return ParseManifest(SingleByteCodePage, list); }

TEST(FilesStagedBeforeQueryTest, FlasherAndCatalogueFirstThenTheOthersAsListedButImagesAndTheReport) {
  struct Case {
    const char* what;
    std::string list;
    Names staged;
  };
  const Case cases[] = {
      {"the flasher and the catalogue, whatever their place in the list",
       Line("a", "setup.ini") + Line("b", "nvflash.exe"), {"nvflash.exe", "setup.ini"}},
      {"under the names the pass uses, however listed",
       Line("a", "NVFLASH.EXE") + Line("b", "Setup.Ini"), {"nvflash.exe", "setup.ini"}},
      {"companions in the list's order, as listed",
       Line("a", "nvflash.exe") + Line("z", "zeta.dll") + Line("b", "setup.ini") + Line("c", "Alpha.DAT"),
       {"nvflash.exe", "setup.ini", "zeta.dll", "Alpha.DAT"}},
      {"images wait for the catalogue's choice",
       Line("a", "nvflash.exe") + Line("b", "setup.ini") + Line("c", "CARD_A.rom") + Line("d", "CARD_B.ROM") +
           Line("e", "rom.dll"),
       {"nvflash.exe", "setup.ini", "rom.dll"}},
      {"a listed report is never staged: the query writes its own",
       Line("a", "nvflash.exe") + Line("b", "setup.ini") + Line("c", "1.LOG"), {"nvflash.exe", "setup.ini"}},
      // Unlisted, they are named when they are staged: the seal is told then.
      {"an empty list", "", {"nvflash.exe", "setup.ini"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(FilesStagedBeforeQuery(Lines(c.list)), c.staged);
  }
}

class StageListedFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetStandIns();
    seal_.Applies = true;
    seal_.Lines = Lines(Line("flasher", "nvflash.exe") + Line("helper", "helper.dll"));
    ASSERT_TRUE(MakeStage(stage_, "C:\\kit"));
  }
  KitSeal seal_;
  StagedKit stage_;
};

TEST_F(StageListedFileTest, OnlyAListedCopyThatMatchesItsLineIsStaged) {
  std::string heldFlasher = "flasher";
  struct Case {
    const char* what;
    void (*arrange)();
    std::string name;
    bool throughHandle;
    SealFault fault;
  };
  const Case cases[] = {
      {"a listed file, copied through its handle", [] {}, "nvflash.exe", true, SealFault::None},
      {"a listed file beside it in the kit folder", [] { SealFiles().KitFiles["C:\\kit\\helper.dll"] = "helper"; },
       "helper.dll", false, SealFault::None},
      {"changed in the kit folder", [] { SealFiles().KitFiles["C:\\kit\\helper.dll"] = "planted"; }, "helper.dll",
       false, SealFault::FileChanged},
      // The copy is what the flasher reads: its source, held or not, is
      // never the one hashed.
      {"a copy that differs from the held file it was copied from",
       [] { SealFiles().CopiesDiffer.insert("nvflash.exe"); }, "nvflash.exe", true, SealFault::FileChanged},
      {"a copy that differs from the kit's file", [] {
         SealFiles().KitFiles["C:\\kit\\helper.dll"] = "helper";
         SealFiles().CopiesDiffer.insert("helper.dll");
       }, "helper.dll", false, SealFault::FileChanged},
      {"not there", [] {}, "helper.dll", false, SealFault::FileMissing},
      {"there, but it can't be read",
       [] { SealFiles().CopyFaults["helper.dll"] = StageCopy::SourceUnreadable; }, "helper.dll", false,
       SealFault::FileUnreadable},
      {"no room for the copy", [] { SealFiles().CopyFaults["helper.dll"] = StageCopy::NotWritten; }, "helper.dll",
       false, SealFault::NotStaged},
      {"a copy that can't be read back", [] {
         SealFiles().KitFiles["C:\\kit\\helper.dll"] = "helper";
         SealFiles().HashFails = true;
       }, "helper.dll", false, SealFault::FileUnreadable},
      {"a file the list leaves out is never copied", [] { SealFiles().KitFiles["C:\\kit\\other.dll"] = "x"; },
       "other.dll", false, SealFault::FileUnlisted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    SealFiles().HandlesAreStrings = true;
    c.arrange();
    StandInCalls().clear();
    const SealVerdict verdict = StageListedFile(seal_, stage_, c.name, "C:\\kit\\" + c.name,
                                                c.throughHandle ? &heldFlasher : nullptr);
    EXPECT_EQ(verdict.Fault, c.fault);
    EXPECT_EQ(verdict.File, c.fault == SealFault::None ? "" : c.name);
    // What was copied is held in the stage, to be closed with it.
    const bool copied = c.fault == SealFault::None || c.fault == SealFault::FileChanged ||
                        (c.fault == SealFault::FileUnreadable && SealFiles().HashFails);
    EXPECT_EQ(stage_.Files.size(), copied ? 1u : 0u);
    if (c.fault == SealFault::FileUnlisted) {
      EXPECT_TRUE(StandInCalls().empty());
    }
  }
}

TEST_F(StageListedFileTest, AFileStagedAlreadyUnderAnotherOfItsNamesIsAFaultOfTheList) {
  // By its long name, then by its short name: one file, whatever became
  // of the second copy (under Wine it meets the first one's short name).
  SealFiles().HandlesAreStrings = true;
  seal_.Lines = Lines(Line("helper", "companion-library.dll") + Line("helper", "COMPAN~1.DLL"));
  SealFiles().KitFiles["C:\\kit\\companion-library.dll"] = "helper";
  SealFiles().KitFiles["C:\\kit\\COMPAN~1.DLL"] = "helper";
  SealFiles().Identities["companion-library.dll"] = SealFiles().Identities["COMPAN~1.DLL"] = {7, 42};
  EXPECT_EQ(StageListedFile(seal_, stage_, "companion-library.dll", "C:\\kit\\companion-library.dll", nullptr).Fault,
            SealFault::None);
  for (const StageCopy second : {StageCopy::Copied, StageCopy::NotWritten}) {
    if (second != StageCopy::Copied) SealFiles().CopyFaults["COMPAN~1.DLL"] = second;
    const SealVerdict verdict = StageListedFile(seal_, stage_, "COMPAN~1.DLL", "C:\\kit\\COMPAN~1.DLL", nullptr);
    EXPECT_EQ(verdict.Fault, SealFault::FileListedTwice);
    EXPECT_EQ(verdict.File, "COMPAN~1.DLL");
  }
  // Two files, or files whose identity the platform does not say, are two.
  SealFiles().Identities["other.dll"] = {7, 43};
  seal_.Lines = Lines(Line("helper", "companion-library.dll") + Line("other", "other.dll") + Line("x", "x.dll"));
  SealFiles().KitFiles["C:\\kit\\other.dll"] = "other";
  SealFiles().KitFiles["C:\\kit\\x.dll"] = "x";
  EXPECT_EQ(StageListedFile(seal_, stage_, "other.dll", "C:\\kit\\other.dll", nullptr).Fault, SealFault::None);
  EXPECT_EQ(StageListedFile(seal_, stage_, "x.dll", "C:\\kit\\x.dll", nullptr).Fault, SealFault::None);
}

TEST_F(StageListedFileTest, TheStagedPathsAreInTheStagedFolder) {
  EXPECT_EQ(StagedPath(stage_, "nvflash.exe"), "C:\\ProgramData\\stage\\nvflash.exe");
}

TEST(NextStageNameTest, AFolderThatIsThereIsNeverTakenOver) {
  constexpr std::uint32_t alreadyExists = 183;
  constexpr std::uint32_t accessDenied = 5;
  constexpr std::uint32_t pathNotFound = 3;
  struct Case {
    const char* what;
    std::uint32_t error;
    unsigned attempt;
    StageName next;
  };
  const Case cases[] = {
      {"made and held", 0, 0, StageName::Take},
      {"made and held on the last attempt", 0, StageNameAttempts - 1, StageName::Take},
      {"a folder there, left by a killed pass or planted", alreadyExists, 0, StageName::TryNext},
      {"one there on the last but one attempt", alreadyExists, StageNameAttempts - 2, StageName::TryNext},
      {"every name taken", alreadyExists, StageNameAttempts - 1, StageName::GiveUp},
      {"the folder above refuses it", accessDenied, 0, StageName::GiveUp},
      {"no folder above", pathNotFound, 3, StageName::GiveUp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(NextStageName(c.error, c.attempt), c.next);
  }
}

TEST(NextCopyStepTest, OnlyTheFilesEndEndsACopyNeverAFailedRead) {
  constexpr std::uint32_t handleEof = 38;
  constexpr std::uint32_t crcError = 23;
  constexpr std::uint32_t networkGone = 64;
  constexpr std::uint32_t block = 256 * 1024;
  struct Case {
    const char* what;
    bool readOk;
    std::uint32_t error;
    std::uint32_t read;
    CopyStep step;
  };
  const Case cases[] = {
      {"a whole block", true, 0, block, CopyStep::Continue},
      {"a short block is not the end: the next read tells", true, 0, 1, CopyStep::Continue},
      {"nothing more: the end", true, 0, 0, CopyStep::Done},
      {"a read at the end told as such", false, handleEof, 0, CopyStep::Done},
      {"a disk that can't be read", false, crcError, 0, CopyStep::ReadFailed},
      {"a share gone away", false, networkGone, 0, CopyStep::ReadFailed},
      {"a failure that names no error", false, 0, 0, CopyStep::ReadFailed},
      {"a failure with bytes said to have come", false, handleEof, 512, CopyStep::ReadFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(NextCopyStep(c.readOk, c.error, c.read), c.step);
  }
}

TEST(StageParentTest, OnlyADrivesFolderAsThePlatformGivesItHoldsStages) {
  struct Case {
    const wchar_t* known;
    std::optional<std::wstring> parent;
  };
  const Case cases[] = {
      {L"C:\\ProgramData", L"C:\\ProgramData"},
      {L"D:\\Data\\Program Data\\", L"D:\\Data\\Program Data"},
      {L"C:\\", L"C:"},
      {L"", std::nullopt},
      {L"ProgramData", std::nullopt},
      {L"\\\\server\\share\\ProgramData", std::nullopt},
      {L"\\\\?\\C:\\ProgramData", std::nullopt},
      {L"C:ProgramData", std::nullopt},
      {L"C:\\Users\\..\\ProgramData", std::nullopt},
      {L"C:\\ProgramData\\.\\x", std::nullopt},
      {L"C:\\Program//Data", std::nullopt},
      {L"C:\\Program\\\\Data", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.known, c.known + std::wcslen(c.known)));
    EXPECT_EQ(StageParent(c.known), c.parent);
  }
}

TEST(NamesHeldFolderTest, ThePathHandedOnMustReachTheHeldFolderWithNoLinkOnTheWay) {
  struct Case {
    const wchar_t* made;
    const wchar_t* final;
    bool same;
  };
  const Case cases[] = {
      {L"C:\\ProgramData\\vbios-update.1.2.0", L"\\\\?\\C:\\ProgramData\\vbios-update.1.2.0", true},
      {L"C:\\ProgramData\\vbios-update.1.2.0", L"\\\\?\\c:\\programdata\\VBIOS-UPDATE.1.2.0", true},
      // Through a link: the folder held lies elsewhere.
      {L"C:\\ProgramData\\vbios-update.1.2.0", L"\\\\?\\C:\\Users\\u\\own\\vbios-update.1.2.0", false},
      {L"C:\\ProgramData\\vbios-update.1.2.0", L"\\\\?\\D:\\ProgramData\\vbios-update.1.2.0", false},
      {L"C:\\ProgramData\\vbios-update.1.2.0", L"\\\\?\\UNC\\srv\\share\\vbios-update.1.2.0", false},
      {L"C:\\ProgramData\\vbios-update.1.2.0", L"C:\\ProgramData\\vbios-update.1.2.0", false},
      {L"C:\\ProgramData\\vbios-update.1.2.0", L"\\\\?\\C:\\ProgramData\\vbios-update.1.2.00", false},
      {L"C:\\ProgramData\\vbios-update.1.2.0", L"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.final, c.final + std::wcslen(c.final)));
    EXPECT_EQ(NamesHeldFolder(c.made, c.final), c.same);
  }
}

TEST(RoomEnoughTest, AStageGoesOnOnlyWithRoomForAWholeReport) {
  EXPECT_TRUE(RoomEnough(RoomBeforeQuery, false));
  EXPECT_FALSE(RoomEnough(RoomBeforeQuery - 1, false));
  EXPECT_TRUE(RoomEnough(RoomAfterQuery, true));
  EXPECT_FALSE(RoomEnough(RoomAfterQuery - 1, true));
  EXPECT_FALSE(RoomEnough(0, true));
  EXPECT_TRUE(RoomEnough(std::nullopt, false));
}

// A stage made for the kit folder C:\kit, the calls that made it forgotten.
class BringBackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetStandIns();
    ASSERT_TRUE(MakeStage(stage_, "C:\\kit"));
    StandInCalls().clear();
  }
  StagedKit stage_;
};

TEST_F(BringBackTest, TheKitGetsThisPassesWholeReportOrKeepsWhatItHad) {
  using Arrange = void (*)();
  struct Case {
    const char* what;
    Arrange arrange;
    ReportBack back;
    Names calls;
  };
  const std::string beside0 = "1.log.stage.0.new";
  const Case cases[] = {
      {"a report, no 1.log in the kit", [] {}, ReportBack::Back,
       {"StagedFileSize(1.log)", "MakeInKit(1.log.stage.0.new)", "CopyStagedInto(1.log to 1.log.stage.0.new)",
        "ReadyKitTarget(1.log)", "ReplaceInKit(1.log.stage.0.new over 1.log)", "CloseKitFile(1.log.stage.0.new)"}},
      {"names beside it taken: the next ones tried",
       [] { SealFiles().KitMakes["1.log.stage.0.new"] = SealFiles().KitMakes["1.log.stage.1.new"] = KitMade::Taken; },
       ReportBack::Back,
       {"StagedFileSize(1.log)", "MakeInKit(1.log.stage.0.new)", "MakeInKit(1.log.stage.1.new)",
        "MakeInKit(1.log.stage.2.new)", "CopyStagedInto(1.log to 1.log.stage.2.new)", "ReadyKitTarget(1.log)",
        "ReplaceInKit(1.log.stage.2.new over 1.log)", "CloseKitFile(1.log.stage.2.new)"}},
      {"a read-only 1.log, made writable and replaced", [] { SealFiles().Target = KitTarget::MadeWritable; },
       ReportBack::Back,
       {"StagedFileSize(1.log)", "MakeInKit(1.log.stage.0.new)", "CopyStagedInto(1.log to 1.log.stage.0.new)",
        "ReadyKitTarget(1.log)", "ReplaceInKit(1.log.stage.0.new over 1.log)", "CloseKitFile(1.log.stage.0.new)"}},
      {"a read-only 1.log that can't be replaced stays read-only",
       [] {
         SealFiles().Target = KitTarget::MadeWritable;
         SealFiles().ReplaceFails = true;
       },
       ReportBack::NotReplaced,
       {"StagedFileSize(1.log)", "MakeInKit(1.log.stage.0.new)", "CopyStagedInto(1.log to 1.log.stage.0.new)",
        "ReadyKitTarget(1.log)", "ReplaceInKit(1.log.stage.0.new over 1.log)", "RestoreReadOnly(1.log)",
        "DiscardKitFile(1.log.stage.0.new)"}},
      {"a folder at 1.log", [] { SealFiles().Target = KitTarget::Refused; }, ReportBack::NotReplaced,
       {"StagedFileSize(1.log)", "MakeInKit(1.log.stage.0.new)", "CopyStagedInto(1.log to 1.log.stage.0.new)",
        "ReadyKitTarget(1.log)", "DiscardKitFile(1.log.stage.0.new)"}},
      {"a kit folder that can't be written", [] { SealFiles().KitMakes["1.log.stage.0.new"] = KitMade::Refused; },
       ReportBack::NotWritable, {"StagedFileSize(1.log)", "MakeInKit(1.log.stage.0.new)"}},
      {"no room in the kit folder: nothing left beside it", [] { SealFiles().CopyFailures.insert("1.log"); },
       ReportBack::NotCopied,
       {"StagedFileSize(1.log)", "MakeInKit(1.log.stage.0.new)", "CopyStagedInto(1.log to 1.log.stage.0.new)",
        "DiscardKitFile(1.log.stage.0.new)"}},
      {"an empty report never replaces the kit's", [] { SealFiles().StagedFiles["1.log"].clear(); },
       ReportBack::NoReport, {"StagedFileSize(1.log)"}},
      {"no report", [] { SealFiles().StagedFiles.erase("1.log"); }, ReportBack::NoReport, {"StagedFileSize(1.log)"}},
      {"a kit folder that could not be held", [] { SealFiles().KitFolderHeld = false; }, ReportBack::NotWritable,
       {"StagedFileSize(1.log)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetStandIns();
    SealFiles().StagedFiles["1.log"] = "the query's report";
    c.arrange();
    ASSERT_TRUE(MakeStage(stage_, "C:\\kit"));
    StandInCalls().clear();
    EXPECT_EQ(BringReportBack(stage_), c.back);
    EXPECT_EQ(StandInCalls(), c.calls);
  }
}

TEST_F(BringBackTest, EveryNameBesideTheReportTakenDropsNothingOfTheKits) {
  SealFiles().StagedFiles["1.log"] = "the query's report";
  for (unsigned attempt = 0; attempt < 64; ++attempt) {
    SealFiles().KitMakes[ReportBesideName(stage_, attempt)] = KitMade::Taken;
  }
  EXPECT_EQ(BringReportBack(stage_), ReportBack::NamesTaken);
  EXPECT_EQ(CallsOf("MakeInKit").size(), 64u);
  EXPECT_EQ(CallsOf("ReplaceInKit"), Names{});
}

TEST(KitMadeFromTest, WhatStandsAtANameIsNeverWrittenThrough) {
  struct Case {
    std::uint32_t status;
    bool link;
    KitMade made;
  };
  const Case cases[] = {
      {0, false, KitMade::Made},
      {0, true, KitMade::Taken},              // a folder opened turned out a link
      {0xC0000035, false, KitMade::Taken},    // a name collision
      {0xC0000103, false, KitMade::Taken},    // a file where a folder is wanted
      {0xC00000BA, false, KitMade::Taken},    // a folder where a file is wanted
      {0xC0000022, false, KitMade::Refused},  // access denied
      {0xC000007F, false, KitMade::Refused},  // the disk is full
      {0xC00000A2, false, KitMade::Refused},  // write-protected
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    EXPECT_EQ(KitMadeFrom(c.status, c.link), c.made);
  }
}

TEST_F(BringBackTest, WhatElseTheFlasherSavedComesBackAsItWouldHaveStoodThere) {
  SealFiles().HandlesAreStrings = true;
  std::string flasher = "flasher";
  stage_.Files.push_back({"helper.dll", &flasher, {}});
  SealFiles().Listings[""] = {{"nvflash.exe", EntryKind::File},     {"Helper.DLL", EntryKind::File},
                              {"1.log", EntryKind::File},           {"vbios-update.temp", EntryKind::Folder},
                              {"saved.txt", EntryKind::File},       {"setup.ini.bak", EntryKind::File},
                              {"a", EntryKind::Folder},             {"outside", EntryKind::Link},
                              {"", EntryKind::Unnamed},             {"cut.bin", EntryKind::File}};
  SealFiles().Listings["a"] = {{"x.bin", EntryKind::File}, {"b", EntryKind::Folder}, {"to-c", EntryKind::Link}};
  SealFiles().Listings["a\\b"] = {{"y.bin", EntryKind::File}};
  SealFiles().KitMakes["setup.ini.bak"] = KitMade::Taken;  // the kit has one: never over it
  SealFiles().CopyFailures.insert("cut.bin");
  stage_.Files.push_back({"nvflash.exe", &flasher, {}});
  EXPECT_EQ(BringLeftoversBack(stage_), 3u);
  EXPECT_EQ(StandInCalls(), (Names{
                                "ListStaged()",
                                "MakeInKit(saved.txt)",
                                "CopyStagedInto(saved.txt to saved.txt)",
                                "CloseKitFile(saved.txt)",
                                "MakeInKit(setup.ini.bak)",
                                "MakeInKit(a, folder)",
                                "MakeInKit(cut.bin)",
                                "CopyStagedInto(cut.bin to cut.bin)",
                                "DiscardKitFile(cut.bin)",
                                "ListStaged(a)",
                                "MakeInKit(a\\x.bin)",
                                "CopyStagedInto(a\\x.bin to a\\x.bin)",
                                "CloseKitFile(a\\x.bin)",
                                "MakeInKit(a\\b, folder)",
                                "CloseKitFile(a)",
                                "ListStaged(a\\b)",
                                "MakeInKit(a\\b\\y.bin)",
                                "CopyStagedInto(a\\b\\y.bin to a\\b\\y.bin)",
                                "CloseKitFile(a\\b\\y.bin)",
                                "CloseKitFile(a\\b)",
                            }));
}

TEST_F(BringBackTest, LeftoversGoNowhereWithoutTheKitFolderAndNoDeeperThanABound) {
  SealFiles().Listings[""] = {{"saved.txt", EntryKind::File}};
  stage_.KitFolder = nullptr;
  EXPECT_EQ(BringLeftoversBack(stage_), 0u);
  EXPECT_EQ(StandInCalls(), Names{});

  ASSERT_TRUE(MakeStage(stage_, "C:\\kit"));
  std::string folder;
  for (int depth = 0; depth < 12; ++depth) {
    SealFiles().Listings[folder] = {{"d", EntryKind::Folder}};
    folder += folder.empty() ? "d" : "\\d";
  }
  BringLeftoversBack(stage_);
  EXPECT_EQ(CallsOf("ListStaged").size(), 9u);  // the stage and eight levels in it
}

TEST(HoldsAsListedTest, OnlyWhatWasListedIsChanged) {
  struct Case {
    EntryKind kind;
    bool folder;
    bool link;
    bool holds;
  };
  const Case cases[] = {
      {EntryKind::File, false, false, true},   {EntryKind::File, true, false, false},
      {EntryKind::File, false, true, false},   {EntryKind::Folder, true, false, true},
      {EntryKind::Folder, false, false, false}, {EntryKind::Folder, true, true, false},
      {EntryKind::Link, true, true, true},     {EntryKind::Link, false, true, true},
      // What a link led to, opened in its place, as Wine opens one.
      {EntryKind::Link, true, false, false},   {EntryKind::Link, false, false, false},
      {EntryKind::Unnamed, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind) * 4 + c.folder * 2 + c.link);
    EXPECT_EQ(HoldsAsListed(c.kind, c.folder, c.link), c.holds);
  }
}

// The same stage, for its removal.
class RemoveStageTest : public BringBackTest {};

// The calls that remove the file `path`: made writable, then deleted.
Names FileGoes(const std::string& path) {
  return {"ClearStagedReadOnly(" + path + ")", "RemoveStagedEntry(" + path + ", file)"};
}

Names Join(std::initializer_list<Names> parts) {
  Names joined;
  for (const Names& part : parts) joined.insert(joined.end(), part.begin(), part.end());
  return joined;
}

TEST_F(RemoveStageTest, EachFolderIsEmptiedBeforeItGoesAndTheFoldersGoFromTheDeepestUp) {
  using Arrange = void (*)();
  struct Case {
    const char* what;
    Arrange arrange;
    bool gone;
    Names calls;
  };
  const std::string stage = "RemoveStagedEntry(C:\\ProgramData\\stage, folder)";
  const Names again = {stage, "PauseStageRemoval(20)", "ListStaged()"};
  const Case cases[] = {
      {"files, the TEMP, links to a folder and to a file, folders three deep",
       [] {
         SealFiles().Listings[""] = {{"nvflash.exe", EntryKind::File}, {"vbios-update.temp", EntryKind::Folder},
                                     {"a", EntryKind::Folder},         {"to-folder", EntryKind::Link},
                                     {"1.log", EntryKind::File},       {"to-file", EntryKind::Link}};
         SealFiles().Listings["vbios-update.temp"] = {{"t.tmp", EntryKind::File}};
         SealFiles().Listings["a"] = {{"b", EntryKind::Folder}, {"x.bin", EntryKind::File}};
         SealFiles().Listings["a\\b"] = {{"c", EntryKind::Folder}};
         SealFiles().Listings["a\\b\\c"] = {{"read-only.bin", EntryKind::File}};
       },
       true,
       Join({{"ListStaged()"}, FileGoes("nvflash.exe"), {"RemoveStagedEntry(to-folder, link)"}, FileGoes("1.log"),
             {"RemoveStagedEntry(to-file, link)", "ListStaged(vbios-update.temp)"},
             FileGoes("vbios-update.temp\\t.tmp"), {"ListStaged(a)"}, FileGoes("a\\x.bin"),
             {"ListStaged(a\\b)", "ListStaged(a\\b\\c)"}, FileGoes("a\\b\\c\\read-only.bin"),
             {"RemoveStagedEntry(a\\b\\c, folder)", "RemoveStagedEntry(a\\b, folder)", "RemoveStagedEntry(a, folder)",
              "RemoveStagedEntry(vbios-update.temp, folder)", stage}})},
      {"names the ANSI calls can't spell are left, with the folders that hold them; the rest goes, once",
       [] {
         SealFiles().Listings[""] = {{"", EntryKind::Unnamed}, {"a", EntryKind::Folder}, {"x.bin", EntryKind::File}};
         SealFiles().Listings["a"] = {{"", EntryKind::Unnamed}, {"y.bin", EntryKind::File}};
       },
       false,
       Join({{"ListStaged()"}, FileGoes("x.bin"), {"ListStaged(a)"}, FileGoes("a\\y.bin"),
             {"RemoveStagedEntry(a, folder)", stage}})},
      {"a link to a file that the platform lists as the file and follows is left untouched",
       [] {
         SealFiles().Listings[""] = {{"to-file", EntryKind::File}, {"x.bin", EntryKind::File}};
         SealFiles().ReachedElsewhere = {"to-file"};
       },
       false, Join({{"ListStaged()", "ClearStagedReadOnly(to-file)"}, FileGoes("x.bin"), {stage}})},
      {"a link to a folder that the platform follows is left untouched, never listed into",
       [] {
         SealFiles().Listings[""] = {{"to-folder", EntryKind::Link}};
         SealFiles().Listings["to-folder"] = {{"target.bin", EntryKind::File}};
         SealFiles().ReachedElsewhere = {"to-folder"};
       },
       false, {"ListStaged()", "RemoveStagedEntry(to-folder, link)", stage}},
      {"a file held for a moment after the flasher ended: tried again until it goes",
       [] {
         SealFiles().Listings[""] = {{"nvflash.exe", EntryKind::File}, {"x.bin", EntryKind::File}};
         SealFiles().RemovalFailures["nvflash.exe"] = 2;
       },
       true,
       Join({{"ListStaged()"}, FileGoes("nvflash.exe"), FileGoes("x.bin"), again, FileGoes("nvflash.exe"), again,
             FileGoes("nvflash.exe"), {stage}})},
      {"the stage itself held for a moment", [] { SealFiles().RemovalFailures[""] = 1; }, true,
       Join({{"ListStaged()"}, again, {stage}})},
      {"nothing in it", [] {}, true, {"ListStaged()", stage}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    c.arrange();
    EXPECT_EQ(RemoveStagedFolder(stage_), c.gone);
    EXPECT_EQ(StandInCalls(), c.calls);
  }
}

TEST_F(RemoveStageTest, WhatStaysHeldLeavesTheStageAfterAFewSeconds) {
  SealFiles().Listings[""] = {{"nvflash.exe", EntryKind::File}};
  SealFiles().RemovalFailures["nvflash.exe"] = StageRemovalAttempts;
  EXPECT_FALSE(RemoveStagedFolder(stage_));
  EXPECT_EQ(CallsOf("RemoveStagedEntry(nvflash.exe").size(), StageRemovalAttempts);
  EXPECT_EQ(CallsOf("PauseStageRemoval"), Names(StageRemovalAttempts - 1, "PauseStageRemoval(20)"));
  EXPECT_EQ(StandInCalls().back(), "RemoveStagedEntry(C:\\ProgramData\\stage, folder)");
  // Held one try fewer: it goes at the last.
  SetUp();
  SealFiles().Listings[""] = {{"nvflash.exe", EntryKind::File}};
  SealFiles().RemovalFailures["nvflash.exe"] = StageRemovalAttempts - 1;
  EXPECT_TRUE(RemoveStagedFolder(stage_));
}

TEST_F(RemoveStageTest, WhatLiesBeyondTheLeftoversBoundsIsLeftWithTheStage) {
  std::string folder;
  for (int depth = 0; depth < 12; ++depth) {
    SealFiles().Listings[folder] = {{"d", EntryKind::Folder}};
    folder += folder.empty() ? "d" : "\\d";
  }
  EXPECT_FALSE(RemoveStagedFolder(stage_));
  EXPECT_EQ(CallsOf("ListStaged").size(), 9u);  // the stage and eight levels in it
  EXPECT_EQ(CallsOf("RemoveStagedEntry").size(), 9u);
  EXPECT_EQ(CallsOf("PauseStageRemoval"), Names{});

  SetUp();
  std::vector<StagedEntry>& files = SealFiles().Listings[""];
  for (int file = 0; file < 4097; ++file) files.push_back({"f" + std::to_string(file), EntryKind::File});
  EXPECT_FALSE(RemoveStagedFolder(stage_));
  EXPECT_EQ(CallsOf("RemoveStagedEntry(f").size(), 4096u);
  EXPECT_EQ(CallsOf("PauseStageRemoval"), Names{});
}

TEST_F(RemoveStageTest, EveryHandleGoesFirstAndOnlyTheFolderHeldIsRemoved) {
  std::string flasher = "flasher";
  stage_.Files.push_back({"nvflash.exe", &flasher, {}});
  SealFiles().Listings[""] = {{"nvflash.exe", EntryKind::File}};
  RemoveStage(stage_);
  EXPECT_EQ(StandInCalls(), Join({{"LetGoOfStage(C:\\ProgramData\\stage, 1 files)", "ListStaged()"},
                                  FileGoes("nvflash.exe"), {"RemoveStagedEntry(C:\\ProgramData\\stage, folder)"}}));
  EXPECT_TRUE(stage_.Folder.empty());
  EXPECT_TRUE(stage_.Files.empty());

  // Its path names another folder by now: nothing there is touched.
  SetUp();
  SealFiles().StageStillNamed = false;
  SealFiles().Listings[""] = {{"nvflash.exe", EntryKind::File}};
  RemoveStage(stage_);
  EXPECT_EQ(StandInCalls(), Names{"LetGoOfStage(C:\\ProgramData\\stage, 0 files)"});
  EXPECT_TRUE(stage_.Folder.empty());
}

}  // namespace
