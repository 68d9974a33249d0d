#include "app/sequence.h"

#include "app/one_pass.h"
#include "common/code_page.h"
#include "common/image_name.h"
#include "common/message_box.h"
#include "detect/detect.h"
#include "flasher/flasher.h"
#include "ident/catalog.h"
#include "ident/report.h"
#include "image/rom.h"
#include "restart/restart.h"
#include "seal/stage.h"

#include <optional>

std::string ImageDamagedMessage(const std::string& imageFileName) {
  return "The VBIOS image " + imageFileName +
         " is missing or damaged. Nothing was written to your graphic card. "
         "Please copy the update kit again and check it.";
}

std::string SealBrokenMessage(const SealVerdict& verdict) {
  std::string what;
  switch (verdict.Fault) {
    case SealFault::ListMissing:
      what = "its seal " + verdict.File + " is missing";
      break;
    case SealFault::ListUnreadable:
      what = "its seal " + verdict.File + " can't be read";
      break;
    case SealFault::SignatureMissing:
      what = "the signature " + verdict.File + " is missing";
      break;
    case SealFault::SignatureUnreadable:
      what = "the signature " + verdict.File + " can't be read";
      break;
    case SealFault::SignatureBad:
      what = "the signature " + verdict.File + " is not its maker's";
      break;
    case SealFault::FileMissing:
      what = verdict.File + " is missing";
      break;
    case SealFault::FileUnreadable:
      what = verdict.File + " can't be read";
      break;
    case SealFault::FileChanged:
      what = verdict.File + " has been changed";
      break;
    case SealFault::FileListedTwice:
      what = verdict.File + " is a file its seal lists under another name as well";
      break;
    case SealFault::None:
    case SealFault::NotStaged:
    case SealFault::NoRoom:
    case SealFault::FileUnlisted:
      what = verdict.File + " is not listed in its seal";
      break;
  }
  return "The update kit is not the one its maker sealed: " + what +
         ". Nothing was written to your graphic card. Please copy the update kit again from its source.";
}

std::string NotStagedMessage(const SealVerdict& verdict) {
  std::string what = verdict.File.empty() ? "the folder can't be made" : verdict.File + " can't be copied there";
  if (verdict.Fault == SealFault::NoRoom) what = "there is no room there for the flasher's report";
  return "The update kit could not be copied to a folder that only administrators can change: " + what +
         ". Nothing was written to your graphic card. Please start the update as an administrator, with free "
         "space on the system drive.";
}

namespace {

/// The catalogue's file name, as the seal lists it.
constexpr const char* CatalogFileName = "setup.ini";

// Shows the pass's one box, `text`, where the session can be `seen`: on a
// station nobody sees a box never returns, and the exit code says it all.
void Tell(bool seen, const std::string& text) {
  if (seen) ShowMessageBox(text.c_str(), WarningCaption, MessageStyleOk);
}

// Shows the box of a seal that does not hold, or of a kit that could not be
// staged. Returns the exit code that goes with it.
int RefuseKit(bool seen, const SealVerdict& verdict) {
  const bool notStaged = verdict.Fault == SealFault::NotStaged || verdict.Fault == SealFault::NoRoom;
  Tell(seen, notStaged ? NotStagedMessage(verdict) : SealBrokenMessage(verdict));
  return notStaged ? ExitNotStaged : ExitSealBroken;
}

// Makes this pass's staged folder and copies into it what the query needs:
// the flasher as located and held, the catalogue through the guard's
// handle, then the listed files beside them in the kit folder. Returns what
// keeps the kit from being used.
SealVerdict StageBeforeQuery(const KitSeal& seal, StagedKit& stage, const std::string& workDir,
                             const FlasherFile& flasher, void* catalog) {
  if (!MakeStage(stage, workDir)) return {SealFault::NotStaged, {}};
  for (const std::string& name : FilesStagedBeforeQuery(seal.Lines)) {
    void* held = nullptr;
    if (name == FlasherFileName) held = flasher.Native;
    if (name == CatalogFileName) held = catalog;
    const bool mustBeHeld = name == FlasherFileName || name == CatalogFileName;
    // A flasher or catalogue the pass could not hold is none to copy.
    SealVerdict verdict = mustBeHeld && held == nullptr
                                    ? CheckHeldFile(seal, name, nullptr)
                                    : StageListedFile(seal, stage, name, JoinPath(ActiveCodePage(), workDir, name),
                                                      held);
    if (verdict.Fault != SealFault::None) return verdict;
  }
  // The query's report must fit whole: one cut short by a full drive would
  // be read as another BIOS, or as none.
  if (!RoomEnough(StageRoom(stage), false)) return {SealFault::NoRoom, {}};
  return {};
}

// Takes both one-pass guards, the kit folder's first, then looks for a
// running flasher. Returns the message for what keeps this pass out, or null
// when it may go on; `catalog` is the catalogue the guard holds open, or
// null.
const char* TakeGuards(bool haveWorkDir, const std::string& catalogPath, CatalogueWriters writers, void*& catalog) {
  // Without the working directory there is no catalogue to lock; the pass
  // can then only end with the mismatch message.
  catalog = nullptr;
  if (haveWorkDir && GuardKitFolder(catalogPath, writers, catalog) == GuardOutcome::Busy) return FolderBusyMessage;
  if (GuardMachine() == GuardOutcome::Busy) return MachineBusyMessage;
  // The guards end with the updater that held them, its flasher does not: an
  // updater ended mid-write leaves a flasher writing the card, and so does a
  // technician at a console. A list that can't be had lets the pass go on,
  // as a guard does.
  if (FindRunningFlasher() == FlasherActivity::Running) return FlasherBusyMessage;
  return nullptr;
}

// Returns whether the catalogue's `imageName` may go to the flasher as its
// image file: only a plain file of the kit folder, so that the file the
// flasher reads is the one judged, never an option.
bool IsPlainImageName(const std::string& imageName) {
  return JudgeImageName(ActiveCodePage(), imageName).Fault == ImageNameFault::None;
}

// Judges and holds the catalogue's image, staged first where the kit has a
// list, then has the flasher write it. Returns the exit code, having shown
// the pass's one box, or with `restart` set when the restart question is
// yet to come.
int FlashChosenImage(bool seen, const FlasherFile& flasher, const RunPlace& place, const std::string& workDir,
                     const std::string& imageName, bool bridgeFound, const KitSeal& seal, StagedKit& stage,
                     ImageFile& image, bool& restart) {
  const std::string imageFile = imageName + ".rom";
  // Only a plain file of the kit folder goes to the flasher, so that the
  // file it reads is the one judged, never an option; no list holds another.
  if (!IsPlainImageName(imageName)) {
    Tell(seen, ImageDamagedMessage(imageFile));
    return ExitImageDamaged;
  }
  std::string imagePath = JoinPath(ActiveCodePage(), workDir, imageFile);
  if (seal.Applies) {
    // The staged copy is hashed through the handle that holds it: another
    // sound image in its place is told here, and a changed one is told as
    // that, damaged or not.
    if (const SealVerdict sealed = StageListedFile(seal, stage, imageFile, imagePath, nullptr);
        sealed.Fault != SealFault::None) {
      return RefuseKit(seen, sealed);
    }
    imagePath = StagedPath(stage, imageFile);
  }
  // The image is held from its check to the end of the pass, shared with
  // readers only: what was judged is what the flasher reads. The image
  // command switches the card's own checks off: a cut, damaged or foreign
  // file would go onto the card as it is.
  if (!HoldSoundImage(imagePath, image)) {
    Tell(seen, ImageDamagedMessage(imageFile));
    return ExitImageDamaged;
  }
  switch (FlashImage(flasher.Path, imageFile, bridgeFound, place)) {
    case FlashOutcome::Written:
      restart = true;
      return ExitDone;
    case FlashOutcome::FlasherRunning:
      // Another flasher is at the card: no restart now, and no word of a
      // failure that the other's outcome may contradict.
      Tell(seen, FlasherBusyMessage);
      return ExitAnotherPass;
    case FlashOutcome::Failed:
      break;
  }
  // Nothing was written: a restart would not bring a new BIOS.
  Tell(seen, FlashFailedMessage);
  return ExitFlashFailed;
}

// Ends a pass that staged its kit: the report and whatever else the flasher
// saved go back to the kit folder, unless `bringBack` is false, then the
// staged folder goes.
void EndStage(StagedKit& stage, bool bringBack) {
  if (stage.Folder.empty()) return;
  if (bringBack) {
    BringReportBack(stage);
    BringLeftoversBack(stage);
  }
  RemoveStage(stage);
}

}  // namespace

int UpdateSequence() {
  // Asked once: a deployment tool's pass shows nothing and waits for nobody.
  const bool seen = SessionCanBeSeen();

  // The working directory comes first: the kit folder's guard lies in it.
  // It is read in full and spelt exactly, or not at all.
  std::string workDir;
  const bool haveWorkDir = ReadWorkDir(workDir);
  const std::string catalogPath = workDir + "\\setup.ini";

  // The seal comes before the guards, which must know whether the
  // catalogue's writers are shut out; what it says counts only once this
  // pass holds the guards. A sealed build requires one; an unsealed build
  // checks one that is there.
  KitSeal seal;
  SealVerdict sealVerdict;
  if (haveWorkDir) sealVerdict = OpenSeal(workDir, BuiltInSealKey(), seal);

  // Before anything is scanned or run, so that a second start runs no
  // flasher at all.
  void* catalog = nullptr;
  const CatalogueWriters writers = seal.Applies ? CatalogueWriters::Shut : CatalogueWriters::Shared;
  if (const char* busy = TakeGuards(haveWorkDir, catalogPath, writers, catalog)) {
    Tell(seen, busy);
    return ExitAnotherPass;
  }
  const bool catalogHeld = catalog != nullptr;

  // Without the working directory in full there is no path to build: a path
  // on a cut, unread or look-alike directory could name another report or
  // catalogue, or another kit's flasher, and so choose a wrong image. No
  // flasher command runs then, and the pass ends with the mismatch message.
  // One flasher for the whole pass, located and held once: the query and
  // the image write never come from two different files.
  FlasherFile flasher;
  if (haveWorkDir) HoldFlasher(flasher);

  // A kit with a list is staged: the flasher runs from copies of the listed
  // files, each hashed through the handle that holds it to the end of the
  // pass, in a folder nobody but administrators can write.
  StagedKit stage;
  if (seal.Applies && sealVerdict.Fault == SealFault::None) {
    sealVerdict = StageBeforeQuery(seal, stage, workDir, flasher, catalog);
  }
  if (sealVerdict.Fault != SealFault::None) {
    const int refused = RefuseKit(seen, sealVerdict);
    ReleaseFlasher(flasher);
    if (!stage.Folder.empty()) RemoveStage(stage);
    return refused;
  }
  const bool staged = !stage.Folder.empty();
  // The flasher that runs, and where: the staged copy in the staged folder,
  // or the one located, in the kit folder.
  FlasherFile run = flasher;
  if (staged) run.Path = StagedPath(stage, FlasherFileName);
  const RunPlace place{stage.Folder, stage.Temp};
  const std::string reportPath = staged ? StagedPath(stage, ReportFileName) : workDir + "\\1.log";
  const std::string lookupPath = staged ? StagedPath(stage, CatalogFileName) : catalogPath;

  const BridgeScan scan = DetectBridge();
  if (!scan.DeviceListObtained) {
    ReleaseFlasher(flasher);
    if (staged) RemoveStage(stage);
    return ExitNoDeviceList;
  }

  // What stands at the report's path before the query, so that a report the
  // query did not write (a kit on a write-protected stick, a query that
  // failed) is told from the one it wrote.
  ReportStamp beforeQuery;
  if (!run.Path.empty()) beforeQuery = StampReportPath(reportPath);
  const bool queried = !run.Path.empty() && RunQuery(run.Path, scan.BridgeFound, place);
  // A drive that filled up during the query may have cut its report short:
  // that report is never read, nor brought back over the kit's.
  const bool roomLeft = !staged || !queried || RoomEnough(StageRoom(stage), true);

  ReportFile report;
  std::optional<std::string> imageName;
  if (queried && roomLeft) {
    const SignOnTail tail = ReadSignOnTail(reportPath, beforeQuery, report);
    // Only the catalogue the guard holds, or its staged copy, is read:
    // nobody can put another file at its path meanwhile. One that was not
    // there to be held, or could not be opened, names no image, even if a
    // file stands there now.
    if (catalogHeld) imageName = FindImage(lookupPath, tail.Text);
  }

  ImageFile image;
  int exitCode = ExitDone;
  bool restart = false;
  if (!roomLeft) {
    exitCode = RefuseKit(seen, {SealFault::NoRoom, {}});
  } else if (!run.Path.empty() && !queried) {
    // A flasher started since the guards were taken.
    Tell(seen, FlasherBusyMessage);
    exitCode = ExitAnotherPass;
  } else if (!imageName) {
    Tell(seen, MismatchMessage);
  } else {
    exitCode = FlashChosenImage(seen, run, place, workDir, *imageName, scan.BridgeFound, seal, stage, image, restart);
  }
  // Nobody can answer the restart question: it counts as No, and the tool
  // that started the pass is told that a restart is needed.
  if (restart && !seen) {
    restart = false;
    exitCode = ExitRestartNeeded;
  }
  // A forced restart may end this process before it gets any further: a
  // staged pass first brings its report back and removes its folder.
  if (restart && !staged) OfferRestart();
  CloseImageFile(image);
  ReleaseFlasher(flasher);
  CloseReport(report);
  EndStage(stage, roomLeft);
  if (restart && staged) OfferRestart();
  return exitCode;
}
