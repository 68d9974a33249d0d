#pragma once

// The kit checker's output for a machine, with --json: one JSON document in
// UTF-8, with the same findings as the lines for a person. Its schema is
// docs/kit-check.schema.json; a change that a reader of version 1 could
// misread raises KitJsonFormatVersion.
//
// - Every document names its format and version, the program's version,
//   the exit code and the result ("clean", "problems", "not-checked").
// - What the check learned: the flasher, the catalogue (its sections and
//   lines, the names the updater reaches and those past its reach), each
//   section checked (its name, its lines, its image file and what became of
//   it), the seal (whether kit.sha256 is there and was read, the files it
//   lists, what became of its signature and of --seal), and with --report
//   the tail read and the image it leads to.
// - Each problem: a stable code of its kind, the section and the file it
//   concerns (null when none), and the sentence the lines print.
// - A check that could not be done or finished: its code ("usage",
//   "no-folder", "folder-not-ansi", "report-unopenable", "report-not-ansi",
//   "key-unreadable", "key-not-p256", "key-not-ansi", "seal-unwritable")
//   and the reason.
// - Version 1 grows without a new version where a reader of it misreads
//   nothing: a new member, a new code. A reader takes an unknown problem
//   code for a problem all the same (the exit code counts it), and an
//   unknown not-checked code for a check not done.
// - Every text taken from the kit or the command line (names, lines,
//   paths, the tail) is an object {"text": ...}: its bytes, in the ANSI code
//   page the updater reads them in, converted to UTF-8 by the platform. A
//   character the code page has none for becomes U+FFFD, and the object then
//   also holds "hex", the text's bytes in hexadecimal, so nothing is lost.

#include <string>

#include "kitcheck/findings.h"

/// The document's format and its version.
inline constexpr const char* KitJsonFormat = "vbios-kit-check";
inline constexpr int KitJsonFormatVersion = 1;

/// Appends to `out` the document of a check of `folder` that found
/// `findings` and ends with `exitCode`; `notCheckedCode` and its `reason`
/// say why it could not be finished, both empty when it was. Returns
/// nothing.
void WriteJsonFindings(const std::string& version, const std::string& folder, const KitFindings& findings,
                       const std::string& notCheckedCode, const std::string& reason, int exitCode,
                       std::string& out);

/// Appends to `out` the document of a check that checked nothing, for
/// `code` and its `reason`. Returns nothing.
void WriteJsonNotChecked(const std::string& version, const std::string& code, const std::string& reason,
                         std::string& out);
