#include "app/stages_standin.h"

#include <cstring>

#include "common/standin.h"
#include "ident/catalog.h"
#include "ident/report.h"
#include "image/rom.h"
#include "restart/restart.h"
#include "app/sequence.h"

StageSettings& Stages() {
  static StageSettings settings;
  return settings;
}

// The variable exists for its initialiser, which registers the reset during static initialisation.
// Assigning in place keeps references from Stages() valid.
[[maybe_unused]] static const bool registered = OnStandInReset([] { Stages() = StageSettings{}; });

BridgeScan DetectBridge() {
  RecordCall("DetectBridge()");
  return Stages().Scan;
}

namespace {
const char* Describe(GuardOutcome outcome) {
  switch (outcome) {
    case GuardOutcome::Taken: return "taken";
    case GuardOutcome::Busy: return "busy";
    // Leaves the switch, so a value outside the enumerators also reads "unavailable".
    case GuardOutcome::Unavailable: break;
  }
  return "unavailable";
}

std::string Describe(const ReportStamp& stamp) {
  if (!stamp.Known) return "unknown";
  if (!stamp.Present) return "absent";
  return std::to_string(stamp.WriteTime) + "/" + std::to_string(stamp.Size);
}
}  // namespace

ReportStamp StampReportPath(const std::string& reportPath) {
  RecordCall("StampReportPath(" + reportPath + ")");
  return Stages().Before;
}

SignOnTail ReadSignOnTail(const std::string& reportPath, const ReportStamp& beforeQuery,
                          ReportFile& report) {
  RecordCall("ReadSignOnTail(" + reportPath + ", before: " + Describe(beforeQuery) + ")");
  static int openReport;
  // Only the address matters, as a non-null mark; with ReportOpens false, Native keeps the
  // caller's value.
  if (Stages().ReportOpens) report.Native = &openReport;
  SignOnTail tail;
  std::strncpy(tail.Text, Stages().Tail.c_str(), sizeof tail.Text - 1);
  return tail;
}

void CloseReport(ReportFile& report) {
  RecordCall(report.Native ? "CloseReport(open)" : "CloseReport(none)");
  report.Native = nullptr;
}

std::optional<std::string> FindImage(const std::string& catalogPath, const char* signOnTail) {
  RecordCall("FindImage(" + catalogPath + ", " + signOnTail + ")");
  return Stages().Image;
}

GuardOutcome GuardKitFolder(const std::string& catalogPath, CatalogueWriters writers, void*& held) {
  // Busy overrides CatalogHeld, but Unavailable does not: with CatalogHeld true it still hands out
  // the catalogue.
  const bool holds = Stages().CatalogHeld && Stages().FolderGuard != GuardOutcome::Busy;
  held = holds ? &Stages().CatalogBytes : nullptr;
  RecordCall("GuardKitFolder(" + catalogPath + (writers == CatalogueWriters::Shut ? ", writers shut" : "") +
             "): " + Describe(Stages().FolderGuard) + (holds ? ", held" : ""));
  return Stages().FolderGuard;
}

GuardOutcome GuardMachine() {
  RecordCall(std::string("GuardMachine(): ") + Describe(Stages().MachineGuard));
  return Stages().MachineGuard;
}

bool HoldSoundImage(const std::string& path, ImageFile& held) {
  RecordCall("HoldSoundImage(" + path + ")");
  // Opening and soundness are separate: ImageOpens true with ImageSound false returns false yet
  // leaves a handle for CloseImageFile.
  if (Stages().ImageOpens) held.Native = &Stages().ImageBytes;
  return Stages().ImageOpens && Stages().ImageSound;
}

void CloseImageFile(ImageFile& file) {
  RecordCall(file.Native ? "CloseImageFile(open)" : "CloseImageFile(none)");
  file.Native = nullptr;
}

void OfferRestart() { RecordCall("OfferRestart()"); }

const std::optional<PublicKeyValue>& BuiltInSealKey() { return Stages().SealKey; }
