#include "app/sequence.h"

#include "common/message_box.h"
#include "detect/detect.h"
#include "flasher/flasher.h"
#include "ident/catalog.h"
#include "ident/report.h"
#include "restart/restart.h"

#include <optional>

int UpdateSequence() {
  const BridgeScan scan = DetectBridge();
  if (!scan.DeviceListObtained) return ExitNoDeviceList;

  std::string workDir;
  const bool haveWorkDir = ReadWorkDir(workDir);

  RunQuery(scan.BridgeFound);

  // Without the working directory in full there is no path to build: a path
  // on a cut or unread directory could name another report or catalogue and
  // so choose a wrong image. The pass then ends with the mismatch message.
  ReportFile report;
  std::optional<std::string> imageName;
  if (haveWorkDir) {
    const SignOnTail tail = ReadSignOnTail(workDir + "\\1.log", report);
    imageName = FindImage(workDir + "\\setup.ini", tail.Text);
  }

  int exitCode = ExitDone;
  if (!imageName) {
    ShowMessageBox(MismatchMessage, WarningCaption, MessageStyleOk);
  } else if (FlashImage(*imageName + ".rom", scan.BridgeFound)) {
    OfferRestart();
  } else {
    // Nothing was written: a restart would not bring a new BIOS.
    ShowMessageBox(FlashFailedMessage, WarningCaption, MessageStyleOk);
    exitCode = ExitFlashFailed;
  }
  CloseReport(report);
  return exitCode;
}
