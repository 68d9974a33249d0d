#pragma once

// The seal's list, kit.sha256: one line per file, as sha256sum writes it and
// `sha256sum -c` reads it. A line is 64 hexadecimal digits (either case),
// one blank, then a blank (text mode) or '*' (binary mode), then the file's
// name to the line's end; lines end in LF or CR LF, the last one may end
// without. The name is a plain file name of the kit folder: one that the
// image name rule (common/image_name.h) refuses, or that has a trailing
// blank or dot (which Windows would drop, naming another file), can't be
// listed. sha256sum's escaped lines (starting with a backslash) are never
// ours: a listed name holds no backslash.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/code_page.h"

/// The seal's list and its signature, in the kit folder.
inline constexpr const char* ManifestFileName = "kit.sha256";
inline constexpr const char* SignatureFileName = "kit.sha256.sig";

/// A SHA-256 digest.
using Digest = std::array<std::uint8_t, 32>;

/// Most bytes of a list that is read; a longer one is not read at all.
inline constexpr std::size_t ManifestLimit = 64 * 1024;

/// Most bytes of a listed name: a file name of the kit folder is no longer.
inline constexpr std::size_t ManifestNameLimit = 255;

/// Why a line of the list can't be read.
enum class ManifestLineFault {
  None,         ///< read: Name and Hash hold it
  Malformed,    ///< not 64 hex digits, a blank, a blank or '*', a name (an empty line too)
  NameTooLong,  ///< its name has more than ManifestNameLimit bytes
  NameRefused,  ///< its name is no plain file name of the kit folder
  NameTwice,    ///< an earlier line lists the same file (letter case aside)
};

/// One line of the list as read.
struct ManifestLine {
  std::size_t Number = 0;  ///< from 1
  ManifestLineFault Fault = ManifestLineFault::None;
  std::string Name;        ///< as listed, without the line's end; empty when Malformed
  Digest Hash{};           ///< when None
};

/// Returns why the list can't hold a line for the file `name` in
/// `codePage`, by the name rule above, before it is compared with other
/// lines: NameTooLong, NameRefused, or None when it can.
ManifestLineFault JudgeManifestName(const CodePage& codePage, std::string_view name);

/// Returns every line of `text`, the list's bytes, names judged as text in
/// `codePage`; an empty text has no line. Names are compared with
/// SameFileName, as the file system compares them.
std::vector<ManifestLine> ParseManifest(const CodePage& codePage, std::string_view text);

/// Returns the line of `lines` that lists `name` (SameFileName) and can be
/// read; null when none does.
const ManifestLine* FindListed(const std::vector<ManifestLine>& lines, std::string_view name);

/// Returns `digest` as 64 lower-case hexadecimal digits.
std::string DigestHex(const Digest& digest);

/// Returns the line that lists `name` with `digest`, as sha256sum writes it
/// in binary mode ("<hex> *<name>\n").
std::string ManifestLineFor(const Digest& digest, std::string_view name);
