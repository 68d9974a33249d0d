#pragma once

// The kit's seal as the kit checker checks it and writes it (seal/seal.h
// tells what a seal is and how the updater holds a kit to it):
// - kit.sha256 is read whole (at most ManifestLimit bytes) and taken apart
//   line by line as the updater takes it apart; a list that can't be read,
//   or is too long, is one problem, and each line that can't be read one
//   more, by its number.
// - Each file a readable line lists is opened, sharing it with readers and
//   writers, and hashed through that handle: one missing, one that can't be
//   read and one whose SHA-256 is not its line's are each a problem.
// - Each file the updater would use that is in the kit folder has to be
//   listed: nvflash.exe, setup.ini, and the image of each section checked
//   whose name an image file can have. A missing one is the kit's problem,
//   not the seal's. So has every other file of the kit folder but the four
//   never listed, and each entry that no list can hold is a problem of its
//   own (kit_listing.h): the updater stages listed files alone, and a file
//   a sealed kit holds unlisted was likely put there after it was sealed.
// - With the maker's key (--key), kit.sha256.sig is checked over the very
//   bytes of the list that were read, and a kit without a list is a
//   problem; without a key the signature is not looked at, and a kit
//   without a list is merely told as not sealed.
// - --seal writes kit.sha256 for a kit without one that has no problem, an
//   entry no list can hold among them: nvflash.exe, setup.ini, then each
//   image in the catalogue's order, then every other file of the kit folder
//   in the byte order of its name, one line each as sha256sum writes it in
//   binary mode, the whole list at most ManifestLimit bytes. Each file is
//   hashed sharing it with readers only: one another program has open for
//   writing is not sealed, and nobody starts writing one while it is hashed. It never
//   replaces a list: one that holds is left as it is (its signature still
//   signs it), and one that does not hold is a problem, so the kit is
//   refused.
// - The seal's reads and its write go through the long path form
//   (kit_files.h): they reach the seal's files in every kit folder of up to
//   247 characters.

#include <cstddef>
#include <optional>
#include <string>

#include "kitcheck/findings.h"
#include "seal/seal_key.h"

/// Most bytes of a key file read for --key; a public key in PEM takes some
/// 180.
inline constexpr std::size_t KeyFileLimit = 16 * 1024;

/// Checks the seal of the kit in `folder`, a full path, that CheckKit has
/// checked into `findings`, against `key` when one is given, and appends
/// what it found to `findings` (always a fact, and findings.Seal). Returns
/// nothing.
void CheckSeal(const std::string& folder, const std::optional<PublicKeyValue>& key, KitFindings& findings);

/// Returns the lines --seal writes for the kit in `folder` that `findings`
/// tells of, each file hashed anew, in `list`; false, with `failed` naming
/// the file, when one can't be opened or hashed.
bool ComposeSeal(const std::string& folder, const KitFindings& findings, std::string& list, std::string& failed);

/// Seals the kit in `folder` that CheckKit and CheckSeal checked into
/// `findings`, by the rules above, and notes what it did in findings.Seal
/// and a fact. Returns false, with `reason`, when the list could not be
/// composed or written: nothing is written then.
bool SealKit(const std::string& folder, KitFindings& findings, std::string& reason);
