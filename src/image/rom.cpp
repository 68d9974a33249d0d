#include "image/rom.h"

#include <algorithm>
#include <array>
#include <cstring>


namespace {

std::uint16_t Word(const std::uint8_t* bytes) {
  return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

bool HasSignature(const std::uint8_t* bytes, std::size_t size) {
  return size >= 2 && bytes[0] == 0x55 && bytes[1] == 0xAA;
}

// The walk's way through the chain needs the data structure; an image the
// file cuts short still has one.
bool HoldsDataStructure(RomBreak found) { return found == RomBreak::None || found == RomBreak::ImageCut; }

// The open file and the one block the walk reads whole stretches into.
struct RomReader {
  explicit RomReader(ImageFile& file) : File(file) {}
  ImageFile& File;
  bool Failed = false;
  std::array<std::uint8_t, RomBlockSize> Block;  // each Fetch into it fills what is then used
};

// Fills `out` with the `count` bytes at `offset`, all inside the file. The
// platform may deliver them in several reads; one that delivers nothing
// there has failed, and the bytes not had stay 0: the walk then tells only
// that the file can't be read, and asks for nothing more.
void Fetch(RomReader& reader, std::uint64_t offset, std::uint8_t* out, std::size_t count) {
  std::memset(out, 0, count);
  while (count > 0 && !reader.Failed) {
    const std::size_t got = std::min(ReadImageFileAt(reader.File, offset, out, count), count);
    reader.Failed = got == 0;
    offset += got;
    out += got;
    count -= got;
  }
}

// Reads the image that should start at `offset`: its header and the data
// structure it points to, into `image` as far as they go. Returns what
// keeps it from being a whole image of the chain, or None.
RomBreak ReadImage(RomReader& reader, std::uint64_t offset, RomImage& image) {
  const std::uint64_t size = reader.File.Size;
  image.Offset = offset;
  if (offset >= size) return RomBreak::FileEndsBefore;
  std::uint8_t header[RomHeaderSize];
  const auto got = static_cast<std::size_t>(std::min<std::uint64_t>(size - offset, sizeof header));
  Fetch(reader, offset, header, got);
  if (!HasSignature(header, got)) return RomBreak::NoSignature;
  const std::optional<RomImageHeader> parsed = ParseRomImageHeader(header, got);
  if (!parsed) return RomBreak::HeaderCut;
  image.Header = *parsed;
  const std::uint64_t at = offset + parsed->DataPointer;
  if (at + RomDataStructureSize > size) return RomBreak::DataPastFile;
  std::uint8_t bytes[RomDataStructureSize];
  Fetch(reader, at, bytes, sizeof bytes);
  const std::optional<RomDataStructure> data = ParseRomDataStructure(bytes, sizeof bytes);
  if (!data) return RomBreak::NoPcir;
  image.Data = *data;
  if (data->LengthUnits == 0) return RomBreak::ZeroLength;
  const std::uint64_t length = std::uint64_t{data->LengthUnits} * RomUnit;
  if (parsed->DataPointer + RomDataStructureSize > length) return RomBreak::DataPastImage;
  return offset + length > size ? RomBreak::ImageCut : RomBreak::None;
}

// Finds where the first image starts, into `walk`. Returns false when no
// place qualifies.
bool FindFirstImage(RomReader& reader, RomWalk& walk) {
  const auto scanned = static_cast<std::size_t>(std::min<std::uint64_t>(reader.File.Size, RomSearchLimit));
  Fetch(reader, 0, reader.Block.data(), scanned);
  // A file that starts with the signature starts with its image: what
  // follows is judged as that image, not searched past.
  walk.Start = 0;
  if (HasSignature(reader.Block.data(), scanned)) return true;
  // Otherwise a header of the file's own comes first. The signature alone
  // could be any two bytes of it; with a valid data structure it is an image.
  for (std::size_t offset = RomUnit; offset + 2 <= scanned; offset += RomUnit) {
    if (!HasSignature(reader.Block.data() + offset, 2)) continue;
    RomImage image;
    if (HoldsDataStructure(ReadImage(reader, offset, image))) {
      walk.Start = offset;
      return true;
    }
  }
  return false;
}

// Takes what the checks need from an image with a valid data structure.
void Note(RomWalk& walk, const RomImage& image) {
  ++walk.Images;
  if (image.Number == 1) walk.First = image.Data;
  if (!walk.PcCompatible && image.Data.CodeType == PcCompatibleCode) walk.PcCompatible = image;
}

// Follows the chain from the first image to the one marked as the last.
// Every image is at least one unit long, so the walk only goes forward;
// MaxRomImages bounds it in a file of any size.
void WalkChain(RomReader& reader, RomWalk& walk) {
  std::uint64_t offset = walk.Start;
  for (std::size_t number = 1; number <= MaxRomImages; ++number) {
    RomImage image;
    image.Number = number;
    const RomBreak found = ReadImage(reader, offset, image);
    if (HoldsDataStructure(found)) Note(walk, image);
    if (found != RomBreak::None) {
      walk.Break = found;
      walk.AtFault = image;
      return;
    }
    offset += std::uint64_t{image.Data.LengthUnits} * RomUnit;
    walk.End = offset;
    if (image.Data.Last) return;
  }
  walk.Break = RomBreak::NoLastImage;
}

// Adds up the first PC-compatible image's bytes over its initialization
// size, a block at a time.
void SumPcCompatible(RomReader& reader, RomWalk& walk) {
  if (!walk.PcCompatible) return;
  std::uint64_t offset = walk.PcCompatible->Offset;
  std::uint64_t left = std::uint64_t{walk.PcCompatible->Header.InitUnits} * RomUnit;
  if (offset + left > reader.File.Size) {
    walk.InitPastFile = true;
    return;
  }
  unsigned sum = 0;
  while (left > 0) {
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(left, RomBlockSize));
    Fetch(reader, offset, reader.Block.data(), count);
    for (std::size_t i = 0; i < count; ++i) sum += reader.Block[i];
    offset += count;
    left -= count;
  }
  walk.Sum = static_cast<std::uint8_t>(sum);
}

}  // namespace

std::optional<RomImageHeader> ParseRomImageHeader(const std::uint8_t* bytes, std::size_t size) {
  if (size < RomHeaderSize || !HasSignature(bytes, size)) return std::nullopt;
  return RomImageHeader{bytes[0x02], Word(bytes + 0x18)};
}

std::optional<RomDataStructure> ParseRomDataStructure(const std::uint8_t* bytes, std::size_t size) {
  if (size < RomDataStructureSize || std::memcmp(bytes, "PCIR", 4) != 0) return std::nullopt;
  RomDataStructure data;
  data.VendorId = Word(bytes + 0x04);
  data.BaseClass = bytes[0x0F];
  data.LengthUnits = Word(bytes + 0x10);
  data.CodeType = bytes[0x14];
  data.Last = (bytes[0x15] & 0x80) != 0;
  return data;
}

RomWalk WalkOpenRomFile(ImageFile& file) {
  RomWalk walk;
  if (file.Native == nullptr) {
    walk.Break = RomBreak::Unreadable;
    return walk;
  }
  RomReader reader(file);
  walk.FileSize = file.Size;
  if (walk.FileSize == 0) {
    walk.Break = RomBreak::Empty;
  } else if (!FindFirstImage(reader, walk)) {
    walk.Break = RomBreak::NoRomImage;
  } else {
    WalkChain(reader, walk);
    SumPcCompatible(reader, walk);
  }
  // After a failed read, zeros stood in for bytes of the file: nothing
  // found after it can be trusted.
  if (!reader.Failed) return walk;
  RomWalk unreadable;
  unreadable.FileSize = walk.FileSize;
  unreadable.Break = RomBreak::Unreadable;
  return unreadable;
}

RomWalk WalkRomFile(const std::string& path, ImageSharing sharing) {
  ImageFile file;
  if (!OpenImageFile(path, sharing, file)) return WalkOpenRomFile(file);
  const RomWalk walk = WalkOpenRomFile(file);
  CloseImageFile(file);
  return walk;
}

bool IsCutShort(RomBreak found) {
  return found == RomBreak::FileEndsBefore || found == RomBreak::NoSignature || found == RomBreak::HeaderCut ||
         found == RomBreak::ImageCut;
}

RomVerdict JudgeRomWalk(const RomWalk& walk) {
  RomVerdict verdict;
  verdict.ChainBroken = walk.Break != RomBreak::None;
  if (walk.PcCompatible) {
    // A file cut short cuts the sum short too: that is the chain's fault.
    verdict.InitPastFile = walk.InitPastFile && !IsCutShort(walk.Break);
    verdict.SumWrong = !walk.InitPastFile && walk.Sum != 0;
  }
  if (walk.First) {
    verdict.OtherVendor = walk.First->VendorId != FamilyVendor;
    verdict.OtherClass = walk.First->BaseClass != DisplayController;
  }
  return verdict;
}

bool IsSound(const RomVerdict& verdict) {
  return !verdict.ChainBroken && !verdict.InitPastFile && !verdict.SumWrong && !verdict.OtherVendor &&
         !verdict.OtherClass;
}

bool HoldSoundImage(const std::string& path, ImageFile& held) {
  // Only readers share it from here on: nobody can write, replace or delete
  // it until the pass lets it go, so the bytes judged here are the bytes
  // the flasher reads. One that another program has open for writing can't
  // be opened so, and is not judged half-written.
  if (!OpenImageFile(path, ImageSharing::Readers, held)) return false;
  return IsSound(JudgeRomWalk(WalkOpenRomFile(held)));
}
