#pragma once

// The check of a flasher report, for --report: the report is read exactly
// as the updater reads 1.log (ident/report.h), and its sign-on tail looked
// up in the kit's catalogue by the updater's own lookup (ident/catalog.h).
// The check tells the tail and the image the updater would flash, or the
// reason it would show the mismatch message instead: a report without a
// sign-on line, or a tail that no section lists. It never runs the flasher.

#include <string>

#include "kitcheck/findings.h"

/// Reads the report at `reportPath` as the updater reads 1.log and looks its
/// sign-on tail up in the catalogue of `folder`, appending the tail and the
/// image it leads to, or the problem, to `findings`. Returns false, adding
/// nothing, when the report can't be opened.
bool CheckReport(const std::string& folder, const std::string& reportPath, KitFindings& findings);
