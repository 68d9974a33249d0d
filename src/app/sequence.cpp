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

  RunQuery(scan.BridgeFound);

  // Without the working directory in full there is no path to build: a path
  // on a cut or unread directory could name another report or catalogue and
  // so choose a wrong image. The pass then ends with the mismatch message.
  ReportFile report;
  std::optional<std::string> imageName;
  if (haveWorkDir) {
    const SignOnTail tail = ReadSignOnTail(reportPath, beforeQuery, report);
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
