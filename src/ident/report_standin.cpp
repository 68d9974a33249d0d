/*
 * Serves a report from memory in place of the platform's file calls: a test fills the settings,
 * then opening, seeking and reading walk their bytes. The read position is shared, so a second
 * open restarts the first.
 */
#include "ident/report_standin.h"

#include <algorithm>
#include <cstring>

#include "common/standin.h"
#include "ident/report.h"

namespace {
// Only its address matters, as a non-null Native.
int openReport;
std::size_t position;   // where the next read starts
// Seeking back doesn't lower it: bytes read twice count twice.
std::size_t delivered;  // bytes read since the report was opened
}  // namespace

ReportSettings& Report() {
  static ReportSettings settings;
  return settings;
}

std::size_t ReportBytesDelivered() { return delivered; }

std::vector<std::size_t>& ReportReadCapacities() {
  static std::vector<std::size_t> capacities;
  return capacities;
}

[[maybe_unused]] static const bool registered = OnStandInReset([] {
  Report() = ReportSettings{};
  delivered = 0;
  ReportReadCapacities().clear();
});

bool OpenReport(const std::string& reportPath, ReportFile& report) {
  RecordCall("OpenReport(" + reportPath + ")");
  if (!Report().Opens) return false;
  report.Native = &openReport;
  position = delivered = 0;
  return true;
}

// Reads are kept apart from the call log: a report served a byte at a time
// would flood it.
std::size_t ReadReportBytes(ReportFile& report, char* buffer, std::size_t capacity) {
  ReportReadCapacities().push_back(capacity);
  const ReportSettings& settings = Report();
  if (report.Native == nullptr || position >= settings.FailAt) return 0;
  const std::size_t limit = std::min(settings.Bytes.size(), settings.FailAt);
  // With 100 bytes and FailAt 40, a read at 30 gives at most 10, and the next gives 0. The inner
  // min keeps the subtraction from wrapping once a seek has gone past the limit.
  const std::size_t count = std::min({capacity, settings.BlockSize, limit - std::min(limit, position)});
  std::memcpy(buffer, settings.Bytes.data() + position, count);
  position += count;
  delivered += count;
  return count;
}

bool SeekReport(ReportFile& report, std::uint64_t offset) {
  RecordCall("SeekReport(" + std::to_string(offset) + ")");
  if (report.Native == nullptr) return false;
  position = static_cast<std::size_t>(offset);
  return true;
}

void CloseReport(ReportFile& report) {
  RecordCall(report.Native ? "CloseReport(open)" : "CloseReport(none)");
  report.Native = nullptr;
}

ReportStamp StampReportEntry(const std::string& reportPath) {
  RecordCall("StampReportEntry(" + reportPath + ")");
  return Report().PathStamp;
}

// Set apart from PathStamp and not worked out from Bytes, so a test must keep the size in step
// itself.
ReportStamp StampOpenReport(ReportFile& report) {
  RecordCall("StampOpenReport()");
  return report.Native != nullptr ? Report().Stamp : ReportStamp{};
}
