#pragma once

// What a kit folder must hold for the updater to update a card, as the kit
// checker checks it:
// - the flasher, nvflash.exe, and the catalogue, setup.ini, with at least
//   one section, and its lists not too long to be read whole;
// - for each section: a name that an image file can have (names.h); that
//   image file, sound (image_problems.h); at least one line, else its image
//   is never chosen; and lines of 16 characters, the length of a sign-on
//   tail, since a line of another length never equals one;
// - no section with the name of an earlier one, no two sections with one
//   image file (names.h), no tail in several sections and nothing past the
//   updater's reach (catalogue_reach.h).
// A section whose name an earlier one has is checked no further: the
// updater never reads it. The catalogue's fact, its sections and their
// lines as counted without those, comes before the facts of its images.

#include <string>

#include "kitcheck/findings.h"

/// Checks the kit in `folder`, a full path, for all of the above, and
/// appends what it found to `findings`. Returns nothing.
void CheckKit(const std::string& folder, KitFindings& findings);
