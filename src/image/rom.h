#pragma once

// A kit's image file as both programs read it: a PCI expansion ROM, one or
// more images chained one after another, maybe after a header of its own.
// The updater refuses to hand the flasher an image that breaks a rule (the
// image command switches the card's own ID checks off, so whatever file it
// names goes onto the card); the kit checker names each broken rule.
//
// The rules, as both apply them to the bytes of the file:
// - The first image starts at offset 0 when the file starts with 55 AA.
//   Otherwise it starts at the first 512-byte boundary below 64 KiB that
//   holds 55 AA and a valid data structure (a header of the file's own
//   comes before it); with none, the file holds no ROM image.
// - An image starts with 55 AA; byte 2 is its initialization size and the
//   16-bit little-endian word at 0x18 points to its data structure.
// - The data structure starts with "PCIR" and lies whole (24 bytes) inside
//   its image. At 0x04 it holds the vendor ID, at 0x0F the base class, at
//   0x10 the image length (16-bit, never 0), at 0x14 the code type and at
//   0x15 the indicator, whose bit 7 marks the last image.
// - Sizes and lengths count 512-byte units. The next image starts where the
//   one before ends; the chain ends at the image marked as the last. Every
//   image of it lies whole inside the file; bytes after the last are allowed.
// - The bytes of the first PC-compatible image (code type 0) add up to 0
//   modulo 256 over its initialization size (none, when that size is 0).
// - The first image's vendor ID is 10DE and its base class 03, a display
//   controller.
// The walk reads the file in fixed blocks: what it holds in memory does not
// grow with the file, and it stops after MaxRomImages images.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

/// The unit of image lengths, initialization sizes and where a first image
/// may start after a header.
inline constexpr std::size_t RomUnit = 512;

/// The first image starts below this offset.
inline constexpr std::size_t RomSearchLimit = 64 * 1024;

/// Bytes of an image's start that hold what the checks use: the signature,
/// the initialization size and the data structure's pointer.
inline constexpr std::size_t RomHeaderSize = 0x1A;

/// Bytes of a data structure.
inline constexpr std::size_t RomDataStructureSize = 0x18;

/// Most images a chain may have; the walk goes no further.
inline constexpr std::size_t MaxRomImages = 64;

/// Size of the blocks the walk asks the platform for, and of the one block
/// it holds.
inline constexpr std::size_t RomBlockSize = 64 * 1024;

/// The code type of a PC-compatible image.
inline constexpr std::uint8_t PcCompatibleCode = 0;

/// What the checks use of an image's first RomHeaderSize bytes.
struct RomImageHeader {
  std::uint8_t InitUnits = 0;      ///< initialization size, in units
  std::uint16_t DataPointer = 0;  ///< where the data structure starts, from the image's start
};

/// What the checks use of a data structure.
struct RomDataStructure {
  std::uint16_t VendorId = 0;
  std::uint8_t BaseClass = 0;
  std::uint16_t LengthUnits = 0;  ///< the image's length, in units
  std::uint8_t CodeType = 0;
  bool Last = false;              ///< bit 7 of the indicator
};

/// Returns the header at the start of `bytes`, `size` bytes long; none when
/// they are fewer than RomHeaderSize or do not start with 55 AA.
std::optional<RomImageHeader> ParseRomImageHeader(const std::uint8_t* bytes, std::size_t size);

/// Returns the data structure at the start of `bytes`, `size` bytes long;
/// none when they are fewer than RomDataStructureSize or do not start with
/// "PCIR".
std::optional<RomDataStructure> ParseRomDataStructure(const std::uint8_t* bytes, std::size_t size);

/// Why a walk stops short of an image marked as the last.
enum class RomBreak {
  None,           ///< the chain ends with an image marked as the last
  Unreadable,     ///< the file can't be opened, or a read of it failed
  Empty,          ///< the file holds no byte
  NoRomImage,     ///< no first image: see the rules above
  FileEndsBefore, ///< the file ends where an image should start
  NoSignature,    ///< where an image should start, there is no 55 AA
  HeaderCut,      ///< the file ends inside an image's first RomHeaderSize bytes
  DataPastFile,   ///< the data structure pointed to runs past the end of the file
  NoPcir,         ///< the data structure pointed to does not start with "PCIR"
  ZeroLength,     ///< the data structure gives the image the length 0
  DataPastImage,  ///< the data structure runs past the end of its image
  ImageCut,       ///< the file ends inside the image
  NoLastImage,    ///< MaxRomImages images, none marked as the last
};

/// Returns whether `found` means the file ends before the chain does.
bool IsCutShort(RomBreak found);

/// One image of the chain as the walk read it.
struct RomImage {
  std::size_t Number = 0;         ///< its place in the chain, from 1
  std::uint64_t Offset = 0;       ///< where it starts in the file
  RomImageHeader Header;
  RomDataStructure Data;          ///< as far as read: valid only when it was
};

/// What a walk over an image file found.
struct RomWalk {
  std::uint64_t FileSize = 0;
  RomBreak Break = RomBreak::None;
  RomImage AtFault;                  ///< the image where the walk broke off
  std::uint64_t Start = 0;           ///< where the first image starts
  std::size_t Images = 0;            ///< images read with a valid data structure
  std::uint64_t End = 0;             ///< where the last image of the chain ends
  std::optional<RomDataStructure> First;    ///< the first image's data structure, when valid
  std::optional<RomImage> PcCompatible;     ///< the chain's first PC-compatible image
  bool InitPastFile = false;         ///< its initialization size runs past the end of the file
  std::uint8_t Sum = 0;              ///< its bytes over its initialization size, modulo 256
};

/// The vendor the first image must be made for.
inline constexpr std::uint16_t FamilyVendor = 0x10DE;

/// The base class the first image must give: a display controller.
inline constexpr std::uint8_t DisplayController = 0x03;

/// Which rules a walk found broken; all false for a sound image.
struct RomVerdict {
  bool ChainBroken = false;    ///< the walk stopped short of the last image (RomWalk::Break)
  bool InitPastFile = false;   ///< the checksum's bytes run past a file that is otherwise whole
  bool SumWrong = false;       ///< the first PC-compatible image's bytes do not add up to 0
  bool OtherVendor = false;    ///< the first image's vendor ID is not FamilyVendor
  bool OtherClass = false;     ///< the first image's base class is not DisplayController
};

/// Returns which rules `walk` found broken. A file cut short inside the
/// checksum's bytes breaks the chain rule alone; vendor and class are judged
/// whenever the first image's data structure was read.
RomVerdict JudgeRomWalk(const RomWalk& walk);

/// Returns whether `verdict` breaks no rule.
bool IsSound(const RomVerdict& verdict);

/// An image file opened for reading; Native is null when none is open.
struct ImageFile {
  void* Native = nullptr;
  std::uint64_t Size = 0;  ///< the file's size when it was opened
};

/// Whom the walk lets open the file meanwhile.
enum class ImageSharing {
  Readers,            ///< only readers: a file being written is not judged half-written
  ReadersAndWriters,  ///< readers and writers: nobody who has it open is disturbed
};

/// Reads the open image `file` block by block through the platform and
/// returns what it found, following the rules above; Unreadable when no file
/// is open. The file stays open.
RomWalk WalkOpenRomFile(ImageFile& file);

/// Opens the image file at `path`, letting others do meanwhile what
/// `sharing` says, walks it as WalkOpenRomFile does and closes it again.
RomWalk WalkRomFile(const std::string& path, ImageSharing sharing);

/// Opens the image file at `path` for reading, sharing it with readers only
/// (nobody may write, replace or delete it meanwhile), and returns whether it
/// is sound by the rules above, walked through that very handle. Whenever it
/// opened, the file stays open in `held`, for the caller to close with
/// CloseImageFile once the flasher has read it; false, with `held` closed,
/// when it can't be opened so (missing, or open for writing elsewhere).
bool HoldSoundImage(const std::string& path, ImageFile& held);

// ---- Platform operations (image_file_win32.cpp; a stand-in on the host) -----

/// Opens the existing file at `path` for reading only, letting others do
/// meanwhile what `sharing` says, and takes its size. Returns false, leaving
/// `file` closed, when it can't be opened.
bool OpenImageFile(const std::string& path, ImageSharing sharing, ImageFile& file);

/// Reads up to `capacity` bytes of the open file from `offset` on into
/// `buffer`. Returns how many it read: fewer near the end of the file, 0
/// past it, on a failed read and when no file is open.
std::size_t ReadImageFileAt(ImageFile& file, std::uint64_t offset, std::uint8_t* buffer, std::size_t capacity);

/// Releases the file if it is open.
void CloseImageFile(ImageFile& file);
