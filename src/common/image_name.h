#pragma once

// Which catalogue section names can name an image file, for both programs.
// The updater judges the file at the kit folder joined with "<name>.rom"
// and hands the flasher "<name>.rom" alone, to be found in that same
// folder, its working directory. The two are one file only when the name is
// a plain file name of that folder, so a name is refused when:
// - it holds a backslash, a slash or a colon: a path from the root of the
//   drive ("\sub\CARD_A"), a drive of its own ("C:CARD_A") or a stream, and
//   the flasher would read another file than the one judged;
// - it begins with "-": the flasher would read its image file as an option;
// - it holds a character that no Windows file name can have: " * < > ? |
//   and the control characters 1 to 31.
// Names are walked by characters of the ANSI code page: the second byte of
// a double-byte character (code pages 932, 936, 949, 950), which may be
// 0x5C or 0x7C, is never taken for a backslash or a bar.

#include <string_view>

#include "common/code_page.h"

/// Why a section's name can't name an image file of the kit folder.
enum class ImageNameFault {
  None,              ///< a plain file name: it may reach the flasher
  RefusedCharacter,  ///< a separator, a colon or another character Windows refuses
  LeadingDash,       ///< it begins with "-", which the flasher reads as an option
};

/// The verdict on one name.
struct ImageNameVerdict {
  ImageNameFault Fault = ImageNameFault::None;
  char Character = '\0';  ///< the first refused character, for RefusedCharacter
};

/// Returns whether section `name`, text in `codePage`, can name an image
/// file "<name>.rom" of the kit folder, and if not, why (see above). A name
/// with several faults gets the first refused character's.
ImageNameVerdict JudgeImageName(const CodePage& codePage, std::string_view name);
