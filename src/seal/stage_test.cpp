#include "seal/stage.h"

#include <gtest/gtest.h>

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
    ASSERT_TRUE(MakeStage(stage_));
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

TEST_F(StageListedFileTest, TheStagedPathsAreInTheStagedFolder) {
  EXPECT_EQ(StagedPath(stage_, "nvflash.exe"), "C:\\ProgramData\\stage\\nvflash.exe");
}

}  // namespace
