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
  const std::string reportPath = workDir + "\\1.log";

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
    imageName = FindImage(workDir + "\\setup.ini", tail.Text);
  }

  int exitCode = ExitDone;
  if (!imageName) {
    ShowMessageBox(MismatchMessage, WarningCaption, MessageStyleOk);
  } else if (FlashImage(flasher, *imageName + ".rom", scan.BridgeFound)) {
    OfferRestart();
  } else {
    // Nothing was written: a restart would not bring a new BIOS.
    ShowMessageBox(FlashFailedMessage, WarningCaption, MessageStyleOk);
    exitCode = ExitFlashFailed;
  }
  CloseReport(report);
  return exitCode;
}
