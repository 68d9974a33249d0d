#include "kitcheck/image_problems.h"

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "common/code_page.h"
#include "image/rom.h"

namespace {

// `value` in upper-case hexadecimal digits, at least `digits` of them.
std::string Hex(std::uint64_t value, std::size_t digits = 1) {
  constexpr std::string_view Digits = "0123456789ABCDEF";
  std::string text;
  do {
    text.insert(text.begin(), Digits[value & 0xF]);
    value >>= 4;
  } while (value != 0 || text.size() < digits);
  return text;
}

std::string Offset(std::uint64_t offset) { return "offset 0x" + Hex(offset); }

// A length of whole units, which are half a KiB.
std::string Kib(std::uint64_t bytes) {
  return std::to_string(bytes / 1024) + (bytes % 1024 != 0 ? ".5" : "") + " KiB";
}

std::string Where(const RomImage& image) {
  return "image " + std::to_string(image.Number) + " (at " + Offset(image.Offset) + ")";
}

// Where the file ends before the chain does, as the end of a problem line.
std::string CutProblem(const RomWalk& walk) {
  const RomImage& image = walk.AtFault;
  const std::string number = std::to_string(image.Number);
  switch (walk.Break) {
    case RomBreak::FileEndsBefore:
      return "is cut short: the file ends at " + Offset(image.Offset) + ", where image " + number + " should start";
    case RomBreak::NoSignature:
      return "is cut short: image " + number + " should start at " + Offset(image.Offset) +
             ", but there is no 55 AA there";
    case RomBreak::ImageCut:
      return "is cut short: the file ends at " + Offset(walk.FileSize) + ", inside " + Where(image) +
             ", which should end at " + Offset(image.Offset + std::uint64_t{image.Data.LengthUnits} * RomUnit);
    default:
      return "is cut short: the file ends at " + Offset(walk.FileSize) + ", inside " + Where(image);
  }
}

// What is wrong with the data structure of the image where the walk broke
// off, as the end of a problem line.
std::string DataStructureProblem(const RomWalk& walk) {
  const RomImage& image = walk.AtFault;
  const std::string invalid = "has no valid PCI data structure: ";
  const std::string pointer = "the pointer of " + Where(image) + " leads to " +
                              Offset(image.Offset + image.Header.DataPointer);
  const std::string room = ", before the " + std::to_string(RomDataStructureSize) + " bytes of a data structure there";
  switch (walk.Break) {
    case RomBreak::DataPastFile: return invalid + pointer + ", and the file ends at " + Offset(walk.FileSize) + room;
    case RomBreak::NoPcir: return invalid + pointer + ", where there is no \"PCIR\"";
    case RomBreak::ZeroLength: return invalid + "the data structure of " + Where(image) + " gives it the length 0";
    default:
      return invalid + pointer + ", and the image ends at " +
             Offset(image.Offset + std::uint64_t{image.Data.LengthUnits} * RomUnit) + room;
  }
}

// The code of the problem BreakProblem tells.
const char* BreakCode(const RomWalk& walk) {
  switch (walk.Break) {
    case RomBreak::None: return "";
    case RomBreak::Unreadable: return "image-unreadable";
    case RomBreak::Empty:
    case RomBreak::NoRomImage: return "image-no-rom";
    case RomBreak::NoLastImage: return "image-no-last";
    default: return IsCutShort(walk.Break) ? "image-cut-short" : "image-no-pcir";
  }
}

// Why the walk through an image file broke off, as the end of a problem
// line; empty when it reached the last image.
std::string BreakProblem(const RomWalk& walk) {
  switch (walk.Break) {
    case RomBreak::None: return {};
    case RomBreak::Unreadable: return "can't be read";
    case RomBreak::Empty: return "holds no ROM image: the file is empty";
    case RomBreak::NoRomImage:
      return "holds no ROM image: there is no 55 AA at its start, nor at a 512-byte boundary of its first 64 KiB "
             "with a valid PCI data structure after it";
    case RomBreak::NoLastImage:
      return "has no last image: none of the first " + std::to_string(MaxRomImages) +
             " images of its chain is marked as the last";
    default: return IsCutShort(walk.Break) ? CutProblem(walk) : DataStructureProblem(walk);
  }
}

// The checksum of the first PC-compatible image, as the end of a problem
// line; empty when `verdict` finds nothing wrong with it.
std::string SumProblem(const RomWalk& walk, const RomVerdict& verdict) {
  if (!verdict.InitPastFile && !verdict.SumWrong) return {};
  const RomImage& image = *walk.PcCompatible;
  const std::uint64_t bytes = std::uint64_t{image.Header.InitUnits} * RomUnit;
  if (verdict.InitPastFile) {
    return "is damaged: the initialization size of " + Where(image) + ", " + std::to_string(bytes) +
           " bytes, runs past the end of the file at " + Offset(walk.FileSize);
  }
  return "is damaged: the first " + std::to_string(bytes) + " bytes of " + Where(image) +
         ", its initialization size, add up to " + std::to_string(walk.Sum) + " modulo 256, not 0";
}

// Whether the first image is for this card family, as the end of a problem
// line; empty when `verdict` finds it is, or when its data structure can't
// be read.
std::string FamilyProblem(const RomWalk& walk, const RomVerdict& verdict) {
  std::vector<std::string> wrong;
  if (verdict.OtherVendor) {
    wrong.push_back("its vendor ID is " + Hex(walk.First->VendorId, 4) + ", not " + Hex(FamilyVendor, 4));
  }
  if (verdict.OtherClass) {
    wrong.push_back("its base class is " + Hex(walk.First->BaseClass, 2) + ", not " + Hex(DisplayController, 2) +
                    " (a display controller)");
  }
  if (wrong.empty()) return {};
  return "is not for this card family: " + (wrong.size() == 1 ? wrong[0] : wrong[0] + ", and " + wrong[1]);
}

}  // namespace

void CheckImage(const std::string& folder, KitSection& section, KitFindings& findings) {
  const std::string& image = section.ImageFile;
  const RomWalk walk = WalkRomFile(JoinPath(ActiveCodePage(), folder, image), ImageSharing::Readers);
  const RomVerdict verdict = JudgeRomWalk(walk);
  const std::string subject = "section " + Quote(section.Name) + ": its image " + Quote(image) + " ";
  const std::pair<const char*, std::string> problems[] = {{BreakCode(walk), BreakProblem(walk)},
                                                          {"image-damaged", SumProblem(walk, verdict)},
                                                          {"image-other-family", FamilyProblem(walk, verdict)}};
  for (const auto& [code, problem] : problems) {
    if (!problem.empty()) AddProblem(findings, code, section.Name, image, subject + problem);
  }
  // Only a sound image is told as one.
  section.Image = IsSound(verdict) ? ImageState::Sound : ImageState::Broken;
  if (!IsSound(verdict)) return;
  section.Images = walk.Images;
  section.ImageBytes = walk.End - walk.Start;
  section.HeaderBytes = walk.Start;
  std::string fact = image + ": " + Count(walk.Images, "image", "images") + ", " + Kib(walk.End - walk.Start);
  if (walk.Start != 0) fact += ", after a header of " + std::to_string(walk.Start) + " bytes";
  findings.Facts.push_back(fact);
}
