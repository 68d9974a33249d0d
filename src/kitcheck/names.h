#pragma once

// The names the kit checker holds a section to. An image's file name is its
// section's name followed by ".rom", formed in full, so these limits apply
// to section names:
// - a plain file name of the kit folder, by the rule both programs hold to
//   (common/image_name.h): none of the characters Windows refuses in file
//   names, < > : " / \ | ? * and the control characters 1 to 31 (a path
//   separator or a drive would also take the image from outside the kit
//   folder), and no "-" first, which the flasher would read as an option;
// - not a device name (CON, PRN, AUX, NUL, COM0 to COM9, LPT0 to LPT9, in
//   any letter case, alone or before a dot): "NUL.rom" is a device, not a
//   file. Windows takes the superscripts ¹ ² ³ for digits there as well
//   (COM¹, LPT³), as characters of the ANSI code page: bytes 0xB9, 0xB2 and
//   0xB3 in code page 1252, but no byte of 932, where those are katakana;
// - the file name, ".rom" included, at most 255 characters;
// - the image's full path, kit folder included, at most 259 characters
//   (MAX_PATH less its NUL), the most that a program not made for longer
//   paths can open. The kit folder on the machine may differ from the one
//   checked: its path is judged as it stands here.
// Names and paths are walked by characters of the process's ANSI code page,
// and lengths count characters as Windows does: a double-byte character
// (code pages 932, 936, 949, 950) is one, and its second byte, which may be
// 0x5C or 0x7C, is never taken for a backslash or a bar.
//
// Two different names may still stand for one section or one file:
// - The profile calls find a section by its name with the letter case of
//   ASCII letters aside, and only theirs, and compare a double-byte
//   character whole. A section whose name an earlier one has, so compared,
//   is never read: the platform hands out the earlier one's lines under
//   both names.
// - Windows sets letter case aside in file names for every letter, not only
//   ASCII ones (É and é in code page 1252, full-width Ａ and ａ in 932). Two
//   sections that the profile calls tell apart may thus name one image
//   file, and one card would be flashed with the other's image.
// - A file may have more than one name: a hard link gives it another, and
//   Windows gives a long name a short 8.3 one besides ("CARD~OOF.rom" for
//   "CARDLONGNAME.rom" under Wine). Two sections whose image files are one
//   file by their identity on the volume are told as well.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kitcheck/findings.h"
#include "kitcheck/kit_files.h"

/// Why no image file can be named after a section.
struct NameProblem {
  std::string Code;  ///< the kind: "name-refused-character", "name-leading-dash", "name-device",
                     ///< "name-too-long" or "path-too-long"; empty when a file can be named so
  std::string Text;  ///< the reason, as the end of a problem line
};

/// Returns why no image file can be named after section `sectionName` in
/// `folder` (see the limits above), or no problem when one can.
NameProblem ImageNameProblem(std::string_view folder, std::string_view sectionName);

/// Appends to `findings` that section `names[index]` has the name of an
/// earlier one of `names`, as the profile calls compare names. Returns
/// whether it has: the updater never reads that section.
bool RepeatsAName(const std::vector<std::string>& names, std::size_t index, KitFindings& findings);

/// Appends to `findings` that the image file of section `names[index]` is
/// on Windows the image file of an earlier one of `names`, its name being
/// that one's with letter case aside. Returns whether it is.
bool ReportSharedImage(const std::vector<std::string>& names, std::size_t index, KitFindings& findings);

/// Appends to `findings` that the image file of section `names[index]` is
/// the very file of an earlier one's, their identities `files` being equal
/// (none for a section whose image file is not there or could not be
/// read). Returns whether it is.
bool ReportSameImageFile(const std::vector<std::string>& names, const std::vector<std::optional<FileIdentity>>& files,
                         std::size_t index, KitFindings& findings);
