#include "app/sequence.h"

#include "app/one_pass.h"
#include "common/code_page.h"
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

// Takes both one-pass guards, the kit folder's first, and returns the
// message for the one another pass holds, or null when this pass may go on.
const char* TakeGuards(bool haveWorkDir, const std::string& catalogPath) {
  // Without the working directory there is no catalogue to lock; the pass
  // can then only end with the mismatch message.
  if (haveWorkDir && GuardKitFolder(catalogPath) == GuardOutcome::Busy) return FolderBusyMessage;
  if (GuardMachine() == GuardOutcome::Busy) return MachineBusyMessage;
  return nullptr;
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

  int exitCode = ExitDone;
  if (!imageName) {
    ShowMessageBox(MismatchMessage, WarningCaption, MessageStyleOk);
  } else if (const std::string imageFile = *imageName + ".rom";
             !ImageIsSound(JoinPath(ActiveCodePage(), workDir, imageFile))) {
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
  CloseReport(report);
  return exitCode;
}
