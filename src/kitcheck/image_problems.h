#pragma once

// How the kit checker tells what it found in an image file, read as a PCI
// expansion ROM by the rules of image/rom.h, the ones the updater refuses a
// broken image by:
// - Each broken rule is one problem, after the section's label and "its
//   image "X.rom"", in this order: where the walk along the chain broke off
//   (no ROM image, no valid PCI data structure, cut short, no last image),
//   the checksum of the first PC-compatible image, the card family of the
//   first image.
// - Places are offsets from the file's start in hexadecimal ("offset
//   0x800"); images are counted from 1 along the chain ("image 2 (at offset
//   0x800)"); sizes are bytes, or KiB in half steps.
// - A file cut short is not also called damaged when the checksum's bytes
//   run past its end.
// - A file that can't be opened, or a read of which fails, is told only
//   that: "can't be read".
// - A sound image, and only a sound one, adds a fact: its images and the
//   KiB they take, and the header of the file's own before them when there
//   is one ("CARD_A.rom: 2 images, 64 KiB, after a header of 1024 bytes").

#include <string>

#include "kitcheck/findings.h"

/// Reads the image file `section.ImageFile` in `folder` as a PCI expansion
/// ROM, sharing it only with readers, and appends to `findings` what it
/// holds, or what is wrong with it after the section's label; notes in
/// `section` whether it is sound, and if so its images and their size.
/// Returns nothing.
void CheckImage(const std::string& folder, KitSection& section, KitFindings& findings);
