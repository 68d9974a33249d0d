// The image-file walk that both programs use, on arbitrary files, through
// the image-file stand-in: reads that deliver a few bytes at a time, zeros
// after the file's bytes that make it long, and reads that fail.
//
// Input: one byte r, the most bytes one read delivers: r * r (0: any number;
// the smallest limits, which cost a read per byte or so, come seldom); two
// bytes, little-endian, the count of 512-byte units of zeros after the
// file's bytes; one byte f, reads failing from offset (f - 1) * 1021 on
// (0: none fail); then the file's bytes.
//
// Checked against a plain reading of the image rules over the whole file
// held in memory: where the first image starts or why there is none, each
// image of the chain up to the one marked as the last or to why the walk
// broke off, the first image's data structure, the first PC-compatible
// image and the sum of its bytes. A file some read of which failed may
// only be called unreadable. And the walk reads only inside the file, in
// blocks of at most RomBlockSize, and no more in all than the rules need
// whatever the file's size; it closes the file.

#include <algorithm>
#include <optional>

#include "common/standin.h"
#include "fuzz_support.h"
#include "image/image_file_standin.h"
#include "image/rom.h"

namespace {

const std::string Path = "Q:\\kit\\CARD_A.rom";

// The whole file: its bytes, then zeros up to Size.
struct File {
  std::string Bytes;
  std::uint64_t Size = 0;

  std::uint8_t At(std::uint64_t offset) const {
    return offset < Bytes.size() ? static_cast<std::uint8_t>(Bytes[offset]) : 0;
  }
  unsigned Word(std::uint64_t offset) const { return At(offset) | At(offset + 1) << 8; }
  bool Signature(std::uint64_t offset) const {
    return offset + 2 <= Size && At(offset) == 0x55 && At(offset + 1) == 0xAA;
  }
};

// One image as the rules judge it, at `offset`.
RomBreak Judge(const File& file, std::uint64_t offset) {
  if (offset >= file.Size) return RomBreak::FileEndsBefore;
  if (!file.Signature(offset)) return RomBreak::NoSignature;
  if (offset + 0x1A > file.Size) return RomBreak::HeaderCut;
  const std::uint64_t pointer = file.Word(offset + 0x18);
  const std::uint64_t data = offset + pointer;
  if (data + 24 > file.Size) return RomBreak::DataPastFile;
  if (file.At(data) != 'P' || file.At(data + 1) != 'C' || file.At(data + 2) != 'I' || file.At(data + 3) != 'R') {
    return RomBreak::NoPcir;
  }
  const std::uint64_t length = file.Word(data + 0x10) * std::uint64_t{512};
  if (length == 0) return RomBreak::ZeroLength;
  if (pointer + 24 > length) return RomBreak::DataPastImage;
  if (offset + length > file.Size) return RomBreak::ImageCut;
  return RomBreak::None;
}

bool Valid(RomBreak judged) { return judged == RomBreak::None || judged == RomBreak::ImageCut; }

// Where the first image starts: at 0 after 55 AA there, else at the first
// boundary below 64 KiB with 55 AA and a valid data structure.
std::optional<std::uint64_t> ExpectedStart(const File& file) {
  if (file.Signature(0)) return 0;
  for (std::uint64_t at = 512; at < 65536; at += 512) {
    if (file.Signature(at) && Valid(Judge(file, at))) return at;
  }
  return std::nullopt;
}

// The chain from `walk.Start` on, into `walk`.
void ExpectedChain(const File& file, RomWalk& walk) {
  std::uint64_t offset = walk.Start;
  for (std::size_t number = 1; number <= MaxRomImages; ++number) {
    const RomBreak judged = Judge(file, offset);
    const std::uint64_t data = offset + file.Word(offset + 0x18);
    if (Valid(judged)) {
      ++walk.Images;
      if (number == 1) {
        walk.First = RomDataStructure{static_cast<std::uint16_t>(file.Word(data + 4)), file.At(data + 0x0F), 0, 0,
                                      false};
      }
      if (!walk.PcCompatible && file.At(data + 0x14) == 0) {
        walk.PcCompatible = RomImage{number, offset, {file.At(offset + 2), 0}, {}};
      }
    }
    if (judged != RomBreak::None) {
      walk.Break = judged;
      walk.AtFault.Number = number;
      walk.AtFault.Offset = offset;
      return;
    }
    offset += file.Word(data + 0x10) * std::uint64_t{512};
    walk.End = offset;
    if (file.At(data + 0x15) & 0x80) return;
  }
  walk.Break = RomBreak::NoLastImage;
}

// The walk as the rules give it, the whole file at hand.
RomWalk Expected(const File& file) {
  RomWalk walk;
  walk.FileSize = file.Size;
  const std::optional<std::uint64_t> start = ExpectedStart(file);
  if (file.Size == 0 || !start) {
    walk.Break = file.Size == 0 ? RomBreak::Empty : RomBreak::NoRomImage;
    return walk;
  }
  walk.Start = *start;
  ExpectedChain(file, walk);
  if (!walk.PcCompatible) return walk;
  const std::uint64_t from = walk.PcCompatible->Offset;
  const std::uint64_t to = from + walk.PcCompatible->Header.InitUnits * std::uint64_t{512};
  walk.InitPastFile = to > file.Size;
  // Zeros add nothing: only the file's own bytes count.
  unsigned sum = 0;
  for (std::uint64_t at = from; !walk.InitPastFile && at < std::min<std::uint64_t>(to, file.Bytes.size()); ++at) {
    sum += file.At(at);
  }
  walk.Sum = static_cast<std::uint8_t>(sum);
  return walk;
}

// What the rules say and what the walk found agree.
void Compare(const RomWalk& found, const RomWalk& expected) {
  Require(found.Break == expected.Break, "why the walk ended");
  Require(found.FileSize == expected.FileSize, "the file's size");
  Require(found.Start == expected.Start, "where the first image starts");
  Require(found.Images == expected.Images, "the images with a valid data structure");
  Require(found.Break != RomBreak::None || found.End == expected.End, "where the chain ends");
  Require(found.AtFault.Number == expected.AtFault.Number && found.AtFault.Offset == expected.AtFault.Offset,
          "the image where the walk broke off");
  Require(found.First.has_value() == expected.First.has_value(), "whether the first image has a data structure");
  if (found.First) {
    Require(found.First->VendorId == expected.First->VendorId && found.First->BaseClass == expected.First->BaseClass,
            "the first image's vendor and class");
  }
  Require(found.PcCompatible.has_value() == expected.PcCompatible.has_value(), "whether a PC-compatible image is there");
  if (!found.PcCompatible) return;
  Require(found.PcCompatible->Offset == expected.PcCompatible->Offset &&
              found.PcCompatible->Header.InitUnits == expected.PcCompatible->Header.InitUnits,
          "the first PC-compatible image");
  Require(found.InitPastFile == expected.InitPastFile, "whether its initialization size runs past the file");
  Require(found.Sum == expected.Sum, "the sum of its bytes");
}

// How the walk read: inside the file only, in blocks, nothing after a read
// that failed, closing the file; and with reads delivered whole, no more in
// all than the search, the chain's headers and data structures and one
// checksum need, whatever the file's size.
void CheckReads(const File& file, bool wholeReads) {
  std::uint64_t asked = 0;
  std::size_t failed = 0;
  for (const ImageFileRead& read : ImageFileReads()) {
    Require(failed == 0, "a read after one that failed");
    Require(read.Capacity > 0 && read.Capacity <= RomBlockSize, "a read of 1 to RomBlockSize bytes");
    Require(read.Offset + read.Capacity <= file.Size, "a read inside the file");
    failed += read.Offset >= ImageFiles().FailReadsAt;
    asked += read.Capacity;
  }
  const std::uint64_t pieces = (RomSearchLimit / RomUnit + MaxRomImages) * (RomHeaderSize + RomDataStructureSize);
  Require(!wholeReads || asked <= RomSearchLimit + 255 * RomUnit + pieces, "no more read than the rules need");
  Require(StandInCalls().size() == 2 && StandInCalls().back() == "CloseImageFile(open)", "the file closed");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput input{data, size};
  const std::uint8_t readLimit = input.Byte();
  const std::uint64_t zeroUnits = input.Byte() | std::uint64_t{input.Byte()} << 8;
  const std::uint8_t fail = input.Byte();
  File file;
  file.Bytes = input.Rest();
  file.Size = file.Bytes.size() + zeroUnits * 512;

  ResetStandIns();
  ImageFiles().Contents[Path] = file.Bytes;
  ImageFiles().ZerosAfter = zeroUnits * 512;
  if (readLimit != 0) ImageFiles().ReadLimit = std::size_t{readLimit} * readLimit;
  if (fail != 0) ImageFiles().FailReadsAt = (fail - 1) * std::uint64_t{1021};
  const RomWalk found = WalkRomFile(Path, ImageSharing::ReadersAndWriters);

  CheckReads(file, readLimit == 0 && fail == 0);
  if (found.Break == RomBreak::Unreadable) {
    Require(ImageFiles().FailReadsAt < file.Size, "unreadable, yet no read could fail");
    return 0;
  }
  Compare(found, Expected(file));
  return 0;
}
