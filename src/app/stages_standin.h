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
#include "seal/seal_key.h"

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
  std::string CatalogBytes = "[CARD_A]\r\n";      ///< the catalogue the guard holds; its handle points here
  std::string ImageBytes = "image";               ///< the image HoldSoundImage holds; its handle points here
  std::optional<PublicKeyValue> SealKey;          ///< what BuiltInSealKey gives: none, an unsealed build
};

/// The stand-ins' settings; put back to the defaults above by ResetStandIns().
StageSettings& Stages();
