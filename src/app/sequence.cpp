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
    case SealFault::None:
    case SealFault::FileUnlisted:
      what = verdict.File + " is not listed in its seal";
      break;
  }
  return "The update kit is not the one its maker sealed: " + what +
         ". Nothing was written to your graphic card. Please copy the update kit again from its source.";
}

namespace {

/// The catalogue's file name, as the seal lists it.
constexpr const char* CatalogFileName = "setup.ini";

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

// Judges and holds the catalogue's image, then has the flasher write it.
// Returns the exit code, having shown the pass's one box.
int FlashChosenImage(const FlasherFile& flasher, const std::string& workDir, const std::string& imageName,
                     bool bridgeFound, const KitSeal& seal, ImageFile& image) {
  const std::string imageFile = imageName + ".rom";
  // The image is held from its check to the end of the pass, shared with
  // readers only: what was judged is what the flasher reads. The image
  // command switches the card's own checks off: a cut, damaged or foreign
  // file would go onto the card as it is.
  const bool sound =
      IsPlainImageName(imageName) && HoldSoundImage(JoinPath(ActiveCodePage(), workDir, imageFile), image);
  // A sealed kit's image is hashed through the same handle: the bytes
  // judged are the bytes hashed and the bytes flashed. Another sound image
  // in its place is told here, and a changed one is told as that, damaged
  // or not.
  if (const SealVerdict sealed = CheckHeldFile(seal, imageFile, image.Native); sealed.Fault != SealFault::None) {
    ShowMessageBox(SealBrokenMessage(sealed).c_str(), WarningCaption, MessageStyleOk);
    return ExitSealBroken;
  }
  if (!sound) {
    ShowMessageBox(ImageDamagedMessage(imageFile).c_str(), WarningCaption, MessageStyleOk);
    return ExitImageDamaged;
  }
  switch (FlashImage(flasher.Path, imageFile, bridgeFound)) {
    case FlashOutcome::Written:
      OfferRestart();
      return ExitDone;
    case FlashOutcome::FlasherRunning:
      // Another flasher is at the card: no restart now, and no word of a
      // failure that the other's outcome may contradict.
      ShowMessageBox(FlasherBusyMessage, WarningCaption, MessageStyleOk);
      return ExitAnotherPass;
    case FlashOutcome::Failed:
      break;
  }
  // Nothing was written: a restart would not bring a new BIOS.
  ShowMessageBox(FlashFailedMessage, WarningCaption, MessageStyleOk);
  return ExitFlashFailed;
}

}  // namespace

int UpdateSequence() {
  // The working directory comes first: the kit folder's guard lies in it.
  // It is read in full and spelt exactly, or not at all.
  std::string workDir;
  const bool haveWorkDir = ReadWorkDir(workDir);
  const std::string reportPath = workDir + "\\1.log";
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
    ShowMessageBox(busy, WarningCaption, MessageStyleOk);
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

  // The catalogue and the flasher are hashed through the handles that hold
  // them to the end of the pass, neither open to writers meanwhile.
  if (sealVerdict.Fault == SealFault::None) sealVerdict = CheckHeldFile(seal, CatalogFileName, catalog);
  if (sealVerdict.Fault == SealFault::None) sealVerdict = CheckHeldFile(seal, FlasherFileName, flasher.Native);
  if (sealVerdict.Fault != SealFault::None) {
    ShowMessageBox(SealBrokenMessage(sealVerdict).c_str(), WarningCaption, MessageStyleOk);
    ReleaseFlasher(flasher);
    return ExitSealBroken;
  }

  const BridgeScan scan = DetectBridge();
  if (!scan.DeviceListObtained) {
    ReleaseFlasher(flasher);
    return ExitNoDeviceList;
  }

  // What stands at the report's path before the query, so that a report the
  // query did not write (a kit on a write-protected stick, a query that
  // failed) is told from the one it wrote.
  ReportStamp beforeQuery;
  if (!flasher.Path.empty()) beforeQuery = StampReportPath(reportPath);
  const bool queried = !flasher.Path.empty() && RunQuery(flasher.Path, scan.BridgeFound);

  ReportFile report;
  std::optional<std::string> imageName;
  if (queried) {
    const SignOnTail tail = ReadSignOnTail(reportPath, beforeQuery, report);
    // Only the catalogue the guard holds is read: nobody can put another
    // file at its path meanwhile. One that was not there to be held, or
    // could not be opened, names no image, even if a file stands there now.
    if (catalogHeld) imageName = FindImage(catalogPath, tail.Text);
  }

  ImageFile image;
  int exitCode = ExitDone;
  if (!flasher.Path.empty() && !queried) {
    // A flasher started since the guards were taken.
    ShowMessageBox(FlasherBusyMessage, WarningCaption, MessageStyleOk);
    exitCode = ExitAnotherPass;
  } else if (!imageName) {
    ShowMessageBox(MismatchMessage, WarningCaption, MessageStyleOk);
  } else {
    exitCode = FlashChosenImage(flasher, workDir, *imageName, scan.BridgeFound, seal, image);
  }
  CloseImageFile(image);
  ReleaseFlasher(flasher);
  CloseReport(report);
  return exitCode;
}
