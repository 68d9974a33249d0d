#pragma once

// Knobs of the stand-ins for the stages the update sequence calls from other
// folders (the scan, the report, the catalogue, the image check, the restart
// question) and for its own platform operations (the working directory, the
// one-pass guards).

#include <optional>
#include <string>

#include "app/one_pass.h"
#include "detect/detect.h"
#include "ident/report.h"

struct StageSettings {
  BridgeScan Scan{true, false};                   ///< what DetectBridge yields
  std::string Tail;                               ///< what ReadSignOnTail yields
  std::optional<std::string> Image;               ///< what FindImage yields
  bool ReportOpens = true;                        ///< ReadSignOnTail leaves a report open
  ReportStamp Before{true, true, 7, 42};          ///< what StampReportPath says
  std::string WorkDir = "C:\\kit";                ///< what ReadWorkDir reads
  bool WorkDirReadable = true;                    ///< ReadWorkDir succeeds
  GuardOutcome FolderGuard = GuardOutcome::Taken;  ///< what GuardKitFolder says
  bool CatalogHeld = true;                         ///< GuardKitFolder holds the catalogue, unless Busy
  GuardOutcome MachineGuard = GuardOutcome::Taken; ///< what GuardMachine says
  bool ImageSound = true;                         ///< what HoldSoundImage says
  bool ImageOpens = true;                         ///< HoldSoundImage leaves an image open
};

/// The stand-ins' settings; put back to the defaults above by ResetStandIns().
StageSettings& Stages();
