#pragma once

// Knobs of the report stand-in: the bytes it serves and how it serves them.

#include <cstddef>
#include <limits>
#include <string>
#include <vector>

#include "ident/report.h"

struct ReportSettings {
  bool Opens = true;      ///< OpenReport finds a report
  std::string Bytes;      ///< the report's contents
  std::size_t BlockSize = std::numeric_limits<std::size_t>::max();  ///< most bytes one read delivers
  std::size_t FailAt = std::numeric_limits<std::size_t>::max();     ///< reads fail from this offset on
  ReportStamp Stamp{true, true, 1000, 0};  ///< what StampOpenReport says of the open report
  ReportStamp PathStamp = NoEarlierReport;  ///< what StampReportEntry says of the path
};

/// The stand-in's settings; put back to the defaults above by ResetStandIns().
ReportSettings& Report();

/// Returns how many bytes of the report the stand-in has delivered since it
/// was last opened, wherever they were read.
std::size_t ReportBytesDelivered();

/// Returns the capacity asked for by each ReadReportBytes call, in order.
std::vector<std::size_t>& ReportReadCapacities();
