#pragma once

// What a check found, and how it is written for the console. A check
// appends facts (what it learned: the kit folder, the catalogue's size,
// each sound image) and problems (each mistake that would keep a card from
// being updated), one line each, in the order it meets them; the run
// prints the facts first, then each problem after "Problem: ". Each problem
// also carries a stable code of its kind and the section and file it
// concerns, and the check keeps what it learned as data besides (the
// catalogue, each section and its image, the report), for --json. A text
// taken from the kit or the command line that a line tells of (a section's
// name, a line, a tail, a file name, an option) stands in double quotes,
// with the backslash and the double quote escaped, and each byte that the
// console would hide or show differently (a control character, a byte past
// ASCII) as an escape. Only the kit folder and a sound image's file name,
// which open their facts, stand bare.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// One mistake the check found.
struct KitProblem {
  std::string Code;     ///< the kind of problem, stable for machines ("image-damaged")
  std::string Section;  ///< the section it concerns, as the kit holds it; empty: none
  std::string File;     ///< the file it concerns ("CARD_A.rom"); empty: none
  std::string Message;  ///< the sentence the console shows after "Problem: "
};

/// What became of a section's image file.
enum class ImageState {
  NotNamed,  ///< no image file can have the section's name: not looked for
  Missing,   ///< not in the kit folder
  Sound,     ///< read whole and sound
  Broken,    ///< read, and breaks a rule, or can't be read
};

/// What the check learned of one section it checked.
struct KitSection {
  std::string Name;
  std::vector<std::string> Lines;  ///< every line, read whole
  std::string ImageFile;           ///< its image file's name; empty when NotNamed
  ImageState Image = ImageState::NotNamed;
  std::size_t Images = 0;          ///< when Sound: images in the chain
  std::uint64_t ImageBytes = 0;    ///< when Sound: bytes the chain takes
  std::uint64_t HeaderBytes = 0;   ///< when Sound: bytes of the file's own header before it
};

/// What the check learned of the catalogue.
struct KitCatalogue {
  bool Found = false;                   ///< setup.ini is in the kit folder
  bool ReadWhole = false;               ///< its list of names could be read whole
  std::size_t Sections = 0;             ///< sections checked, a repeated name not counted
  std::size_t Lines = 0;                ///< their lines
  std::vector<std::string> Reached;     ///< names in the updater's 260-byte read
  std::vector<std::string> PastReach;   ///< names past it
};

/// What the check of a flasher report (--report) learned.
struct KitReport {
  std::string Path;                 ///< as given on the command line
  std::string Tail;                 ///< the sign-on tail read; empty: none
  std::optional<std::string> Image; ///< the section whose image would be flashed
};

/// What became of the seal's signature, kit.sha256.sig.
enum class SignatureState {
  NotChecked,  ///< no key given, or no list to check it over
  Good,        ///< the key's signature over the list's very bytes
  Missing,     ///< no kit.sha256.sig
  Bad,         ///< it can't be read, is no DER signature, or does not verify
};

/// What --seal did.
enum class SealWriting {
  NotAsked,  ///< no --seal
  Written,   ///< kit.sha256 written anew
  Kept,      ///< kit.sha256 was there and holds: left as it is
  Refused,   ///< the kit has problems: nothing written
  Failed,    ///< the write failed: nothing written
};

/// What the check learned of the kit's seal (seal_check.h).
struct KitSealState {
  bool Found = false;    ///< kit.sha256 is in the kit folder
  bool Read = false;     ///< it was read whole
  std::size_t Files = 0; ///< its lines that can be read, one file each
  SignatureState Signature = SignatureState::NotChecked;
  SealWriting Writing = SealWriting::NotAsked;
  /// When the kit folder was listed (a list read, or --seal): its files a
  /// list holds besides those the updater uses, in the order --seal lists
  /// them (kit_listing.h).
  std::vector<std::string> OtherFiles;
  bool SignatureThere = false;  ///< the listing found kit.sha256.sig
};

/// What a check found: the problems, and what it learned besides.
struct KitFindings {
  std::vector<std::string> Facts;
  std::vector<KitProblem> Problems;
  bool FlasherFound = false;
  KitCatalogue Catalogue;
  std::vector<KitSection> Sections;
  std::optional<KitReport> Report;
  std::optional<KitSealState> Seal;  ///< when the kit has a list, or --key or --seal asks for one
};

/// Appends a problem of kind `code` to `findings`, concerning `section` and
/// `file` where they are not empty, told by `message`.
void AddProblem(KitFindings& findings, std::string code, std::string section, std::string file,
                std::string message);

/// Returns the messages of the problems of `findings`, in order.
std::vector<std::string> ProblemMessages(const KitFindings& findings);

/// Returns `text` in double quotes for the console, with a backslash escape
/// for the backslash, the double quote, and each byte that is not a
/// printable ASCII character (\r, \n, \t, else \xNN).
std::string Quote(std::string_view text);

/// Returns each of `strings` quoted, joined by ", ".
std::string QuoteAll(const std::vector<std::string>& strings);

/// Returns `count` and the noun after it: `one` for 1, else `many`.
std::string Count(std::size_t count, const char* one, const char* many);
