#include "ident/catalog.h"
#include "ident/report.h"

// Until the report reader and the catalogue land: no tail, no image.
SignOnTail ReadSignOnTail(const std::string&, ReportFile&) { return {}; }

void CloseReport(ReportFile& report) { report.Native = nullptr; }

std::optional<std::string> FindImage(const std::string&, const char*) { return std::nullopt; }
