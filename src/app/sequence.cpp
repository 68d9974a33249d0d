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

namespace {

// Takes both one-pass guards, the kit folder's first, then looks for a
// running flasher. Returns the message for what keeps this pass out, or null
// when it may go on.
const char* TakeGuards(bool haveWorkDir, const std::string& catalogPath) {
  // Without the working directory there is no catalogue to lock; the pass
  // can then only end with the mismatch message.
  if (haveWorkDir && GuardKitFolder(catalogPath) == GuardOutcome::Busy) return FolderBusyMessage;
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

}  // namespace

int UpdateSequence() {
  // The working directory comes first: the kit folder's guard lies in it.
  std::string workDir;
  const bool haveWorkDir = ReadWorkDir(workDir);
  const std::string reportPath = workDir + "\\1.log";
  const std::string catalogPath = workDir + "\\setup.ini";

  // Before anything is scanned or run, so that a second start runs no
  // flasher at all.
  if (const char* busy = TakeGuards(haveWorkDir, catalogPath)) {
    ShowMessageBox(busy, WarningCaption, MessageStyleOk);
    return ExitAnotherPass;
  }

  const BridgeScan scan = DetectBridge();
  if (!scan.DeviceListObtained) return ExitNoDeviceList;

  // What stands at the report's path before the query, so that a report the
  // query did not write (a kit on a write-protected stick, a query that
  // failed) is told from the one it wrote.
  ReportStamp beforeQuery;
  if (haveWorkDir) beforeQuery = StampReportPath(reportPath);

  // One flasher for the whole pass, located once: the query and the image
  // write never come from two different copies. Without one nothing runs.
  const std::string flasher = LocateFlasher();
  if (!flasher.empty()) RunQuery(flasher, scan.BridgeFound);

  // Without the working directory in full there is no path to build: a path
  // on a cut or unread directory could name another report or catalogue and
  // so choose a wrong image. Without a flasher this pass wrote no report.
  // Either way the pass ends with the mismatch message.
  ReportFile report;
  std::optional<std::string> imageName;
  if (haveWorkDir && !flasher.empty()) {
    const SignOnTail tail = ReadSignOnTail(reportPath, beforeQuery, report);
    imageName = FindImage(catalogPath, tail.Text);
  }

  // The image is held from its check to the end of the pass, shared with
  // readers only: what was judged is what the flasher reads.
  ImageFile image;
  int exitCode = ExitDone;
  if (!imageName) {
    ShowMessageBox(MismatchMessage, WarningCaption, MessageStyleOk);
  } else if (const std::string imageFile = *imageName + ".rom";
             !IsPlainImageName(*imageName) ||
             !HoldSoundImage(JoinPath(ActiveCodePage(), workDir, imageFile), image)) {
    // The image command switches the card's own checks off: a cut, damaged
    // or foreign file would go onto the card as it is.
    ShowMessageBox(ImageDamagedMessage(imageFile).c_str(), WarningCaption, MessageStyleOk);
    exitCode = ExitImageDamaged;
  } else if (FlashImage(flasher, imageFile, scan.BridgeFound)) {
    OfferRestart();
  } else {
    // Nothing was written: a restart would not bring a new BIOS.
    ShowMessageBox(FlashFailedMessage, WarningCaption, MessageStyleOk);
    exitCode = ExitFlashFailed;
  }
  CloseImageFile(image);
  CloseReport(report);
  return exitCode;
}
