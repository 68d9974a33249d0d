#include "kitcheck/image_problems.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/standin.h"
#include "ident/catalog_standin.h"
#include "image/image_file_standin.h"
#include "image/rom.h"
#include "image/rom_test_images.h"
#include "kitcheck/kit_contents.h"
#include "kitcheck/kit_files_standin.h"

namespace {

using Strings = std::vector<std::string>;

const std::string Kit = "C:\\kit";
const std::string ImagePath = Kit + "\\CARD_A.rom";
// Ends in a blank, so that a test appends just the verdict, as in Label + "can't be read".
const std::string Label = "section \"CARD_A\": its image \"CARD_A.rom\" ";

// `bytes` with `patch` written over them at `at`.
std::string With(std::string bytes, std::size_t at, const std::string& patch) {
  // Replaces as many bytes as `patch` has, so the length and all later offsets stay the same while
  // the patch fits before the end; an `at` past the end throws. The checksum is not made good
  // again, which the damage cases rely on.
  return bytes.replace(at, patch.size(), patch);
}

// `bytes` with the 16-bit little-endian `value` written at `at`.
std::string With16(const std::string& bytes, std::size_t at, std::uint16_t value) {
  // Low byte first: 0x40 is written as 40 00. The braces build a string of exactly two characters,
  // so a zero byte is kept, where a C string would end at it.
  return With(bytes, at, {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)});
}

// Lays out a kit whose one section, CARD_A, has an image file of `bytes`.
void LayImage(const std::string& bytes) {
  // Comes first, so that nothing a previous case laid out or recorded leaks into this one.
  ResetStandIns();
  // Exactly 16 characters, or CheckSection would add a "line-not-16" problem to every case.
  const std::string tail = "SAMPLE-012 ABCDE";
  // The explicit length keeps the NUL that ends the name in the list; built from the bare literal,
  // the string would stop before it.
  Catalog().Names = std::string("CARD_A\0", 7);
  Catalog().Sections["CARD_A"] = tail + '\0';
  // With the flasher, the catalogue and the image all listed, CheckKit reports nothing missing and
  // goes on to CheckImage. Whether the image exists is laid out here, and what it holds just
  // below, so a test can have a file that exists but doesn't open.
  KitFiles().Files = {Kit + "\\nvflash.exe", Kit + "\\setup.ini", ImagePath};
  ImageFiles().Contents[ImagePath] = bytes;
}

// Goes through CheckKit rather than CheckImage, so an unexpected problem with the rest of the kit
// fails a test too.
KitFindings Check() {
  KitFindings findings;
  CheckKit(Kit, findings);
  return findings;
}

// The facts of a check but the catalogue's.
Strings ImageFacts(const KitFindings& findings) { return {findings.Facts.begin() + 1, findings.Facts.end()}; }

// Lays each file in turn and compares codes, messages and their order. Cases with two or three
// faults pin the order: the walk along the chain, then the checksum, then the card family.
TEST(RomImages, TableOfFiles) {
  const std::string sound = MakeImage();                     // 2 KiB, PC-compatible, the last
  const std::string first = MakeImage({.Last = false});      // the same, not the last
  const std::string efi = MakeImage({.Units = 8, .CodeType = 3});
  const std::string header(1024, 'H');
  std::string sixtyFour;
  // 63 images of 512 bytes, none marked as the last. One more makes 64, the most the walk follows,
  // so that image's mark alone decides between "64 images, 32 KiB" and "image-no-last".
  for (int i = 0; i < 63; ++i) sixtyFour += MakeImage({.Units = 1, .Last = false});
  struct Case {
    const char* name;
    std::string bytes;
    Strings problems;  // each its code, a blank, and its line after the label
    // Empty as soon as there is a problem, since only a sound image adds a fact.
    Strings facts;
  };
  // Offsets in the messages count from the file's start, header included: 1024 + 1500 is 0x9DC,
  // and 2048 + 3000 is 0x13B8. 65024 is 127 * 512, the last boundary searched. A data structure at
  // 0x1F0 needs 24 bytes, up to 0x208, which is past an image ending at 0x200; one at 512 - 24
  // just fits. The sum of 128 comes from '?' (0x3F) replacing a byte 128 away from it, modulo 256,
  // in an image that added up to 0.
  const Case cases[] = {
      {"a sound image", sound, {}, {"CARD_A.rom: 1 image, 2 KiB"}},
      {"a PC-compatible and an EFI image", first + efi, {}, {"CARD_A.rom: 2 images, 6 KiB"}},
      {"a header of the file's own, with 55 AA alone at a boundary in it",
       With(header, 512, "\x55\xAA") + sound, {}, {"CARD_A.rom: 1 image, 2 KiB, after a header of 1024 bytes"}},
      {"the first image at the last boundary below 64 KiB", std::string(65024, 'H') + sound, {},
       {"CARD_A.rom: 1 image, 2 KiB, after a header of 65024 bytes"}},
      {"bytes after the last image", first + efi + "trailing bytes", {}, {"CARD_A.rom: 2 images, 6 KiB"}},
      {"64 images, the last marked", sixtyFour + MakeImage({.Units = 1}), {}, {"CARD_A.rom: 64 images, 32 KiB"}},
      {"a data structure that ends where its image ends", MakeImage({.Units = 1, .DataPointer = 512 - 24}), {},
       {"CARD_A.rom: 1 image, 0.5 KiB"}},
      // The sum covers the initialization size, not the image's length.
      {"an initialization size shorter than the image", MakeImage({.Units = 8, .InitUnits = 4}), {},
       {"CARD_A.rom: 1 image, 4 KiB"}},
      {"a changed byte after the initialization size", With(MakeImage({.Units = 8, .InitUnits = 4}), 3000, "?"), {},
       {"CARD_A.rom: 1 image, 4 KiB"}},
      {"a changed byte in a second PC-compatible image", first + With(sound, 100, "?"), {},
       {"CARD_A.rom: 2 images, 4 KiB"}},

      // Not cut short, nor unreadable: there is no ROM image in it at all.
      {"an empty file", "", {"image-no-rom holds no ROM image: the file is empty"}, {}},
      {"a few bytes", "image",
       {"image-no-rom holds no ROM image: there is no 55 AA at its start, nor at a 512-byte boundary of its first 64 "
        "KiB with a valid PCI data structure after it"},
       {}},
      {"the first image at 64 KiB", std::string(65536, 'H') + sound,
       {"image-no-rom holds no ROM image: there is no 55 AA at its start, nor at a 512-byte boundary of its first 64 "
        "KiB with a valid PCI data structure after it"},
       {}},
      {"a pointer to no data structure", With16(sound, 0x18, 0x40),
       {"image-no-pcir has no valid PCI data structure: the pointer of image 1 (at offset 0x0) leads to offset 0x40, "
        "where there is no \"PCIR\""},
       {}},
      {"a data structure past its image", With16(MakeImage({.Units = 2, .DataPointer = 0x1F0}), 0x1F0 + 0x10, 1) + efi,
       {"image-no-pcir has no valid PCI data structure: the pointer of image 1 (at offset 0x0) leads to offset 0x1F0, "
        "and the image ends at offset 0x200, before the 24 bytes of a data structure there"},
       {}},
      {"a data structure past the file", sound.substr(0, 0x20),
       {"image-no-pcir has no valid PCI data structure: the pointer of image 1 (at offset 0x0) leads to offset 0x1C, "
        "and the file ends at offset 0x20, before the 24 bytes of a data structure there"},
       {}},
      {"an image of length 0", With16(sound, 0x1C + 0x10, 0),
       {"image-no-pcir has no valid PCI data structure: the data structure of image 1 (at offset 0x0) gives it the "
        "length 0"}, {}},
      {"a second image with no data structure", first + With(efi, 0x1C, "XXXX"),
       {"image-no-pcir has no valid PCI data structure: the pointer of image 2 (at offset 0x800) leads to offset "
        "0x81C, where there is no \"PCIR\""},
       {}},

      {"cut inside the last image", first + efi.substr(0, 3000),
       {"image-cut-short is cut short: the file ends at offset 0x13B8, inside image 2 (at offset 0x800), which should "
        "end at offset 0x1800"},
       {}},
      {"cut where the next image should start", first,
       {"image-cut-short is cut short: the file ends at offset 0x800, where image 2 should start"}, {}},
      {"zeros where the next image should start", first + std::string(4096, '\0'),
       {"image-cut-short is cut short: image 2 should start at offset 0x800, but there is no 55 AA there"}, {}},
      {"a header, then an image cut short", header + sound.substr(0, 1500),
       {"image-cut-short is cut short: the file ends at offset 0x9DC, inside image 1 (at offset 0x400), which should "
        "end at offset 0xC00"},
       {}},
      // Only the cut is named: the initialization size runs past a file
      // that is cut short anyway.
      {"cut inside the PC-compatible image", sound.substr(0, 1500),
       {"image-cut-short is cut short: the file ends at offset 0x5DC, inside image 1 (at offset 0x0), which should end "
        "at offset 0x800"},
       {}},
      {"cut inside the first image's data structure", sound.substr(0, 0x1C + 10),
       {"image-no-pcir has no valid PCI data structure: the pointer of image 1 (at offset 0x0) leads to offset 0x1C, "
        "and the file ends at offset 0x26, before the 24 bytes of a data structure there"},
       {}},
      {"cut inside the first image's header", sound.substr(0, 10),
       {"image-cut-short is cut short: the file ends at offset 0xA, inside image 1 (at offset 0x0)"}, {}},
      {"64 images, none marked as the last", sixtyFour + MakeImage({.Units = 1, .Last = false}),
       {"image-no-last has no last image: none of the first 64 images of its chain is marked as the last"}, {}},

      {"a changed byte within an initialization size shorter than the image",
       With(MakeImage({.Units = 8, .InitUnits = 4}), 100, "?"),
       {"image-damaged is damaged: the first 2048 bytes of image 1 (at offset 0x0), its initialization size, add up to "
        "128 modulo 256, not 0"},
       {}},
      {"a changed byte", With(sound, 100, "?"),
       {"image-damaged is damaged: the first 2048 bytes of image 1 (at offset 0x0), its initialization size, add up to "
        "128 modulo 256, not 0"},
       {}},
      {"a changed byte in the PC-compatible image after an EFI one",
       MakeImage({.CodeType = 3, .Last = false}) + With(sound, 100, "?"),
       {"image-damaged is damaged: the first 2048 bytes of image 2 (at offset 0x800), its initialization size, add up "
        "to 128 modulo 256, not 0"},
       {}},
      {"a changed byte in the EFI image, which carries no such sum", first + With(efi, 100, "?"), {},
       {"CARD_A.rom: 2 images, 6 KiB"}},
      {"an initialization size past the end of the file", With(sound, 2, "\x05"),
       {"image-damaged is damaged: the initialization size of image 1 (at offset 0x0), 2560 bytes, runs past the end "
        "of the file at offset 0x800"},
       {}},

      {"another vendor", MakeImage({.VendorId = 0xFFFF}),
       {"image-other-family is not for this card family: its vendor ID is FFFF, not 10DE"}, {}},
      {"another vendor and class",
       MakeImage({.Last = false, .VendorId = 0x0000, .BaseClass = 0x02}) + efi,
       {"image-other-family is not for this card family: its vendor ID is 0000, not 10DE, and its base class is 02, "
        "not 03 (a display controller)"},
       {}},
      {"another vendor, cut short", MakeImage({.VendorId = 0xFFFF}).substr(0, 1000),
       {"image-cut-short is cut short: the file ends at offset 0x3E8, inside image 1 (at offset 0x0), which should end "
        "at offset 0x800",
        "image-other-family is not for this card family: its vendor ID is FFFF, not 10DE"},
       {}},
      {"damaged, another class and cut short", With(MakeImage({.Last = false, .BaseClass = 0x02}), 100, "?"),
       {"image-cut-short is cut short: the file ends at offset 0x800, where image 2 should start",
        "image-damaged is damaged: the first 2048 bytes of image 1 (at offset 0x0), its initialization size, add up to "
        "128 modulo 256, not 0",
        "image-other-family is not for this card family: its base class is 02, not 03 (a display controller)"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LayImage(c.bytes);
    const KitFindings findings = Check();
    Strings expected, found;
    for (const std::string& problem : c.problems) {
      // A code has no blank in it, so the first blank ends it; Label goes in there, between the
      // code and the verdict.
      const std::size_t blank = problem.find(' ');
      expected.push_back(problem.substr(0, blank) + " " + Label + problem.substr(blank + 1));
    }
    for (const KitProblem& problem : findings.Problems) found.push_back(problem.Code + " " + problem.Message);
    EXPECT_EQ(found, expected);
    // ImageFacts drops the first fact, which is the catalogue's: CheckCatalogue inserts it ahead
    // of those of the images.
    EXPECT_EQ(ImageFacts(findings), c.facts);
    // Whatever the verdict, the checker's last call closes the file it opened, so an early return
    // that keeps the handle fails here.
    EXPECT_EQ(StandInCalls().back(), "CloseImageFile(open)");
  }
}

TEST(RomImages, AFileThatCantBeReadTellsOnlyThat) {
  struct Case {
    const char* name;
    bool opens;
    // The offset at which reads fail; the largest 64-bit value lies past any read of this file.
    std::uint64_t failReadsAt;
  };
  // After a failed read, zeros would stand in for the file's bytes.
  const Case cases[] = {{"it can't be opened", false, ~std::uint64_t{0}},
                        {"its first read fails", true, 0},
                        {"a read in its second image fails", true, 255 * 512 + 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The first image has a foreign vendor ID, which would be a problem of its own. The read that
    // fails at 255 * 512 + 10 is in the second image's header, after the first was walked, so this
    // shows that findings made before a failure are dropped.
    LayImage(MakeImage({.Units = 255, .Last = false, .VendorId = 0xFFFF}) + MakeImage());
    // Clears the contents but leaves the file listed in the kit, so the verdict is "can't be read"
    // and not "is missing".
    if (!c.opens) ImageFiles().Contents.clear();
    ImageFiles().FailReadsAt = c.failReadsAt;
    const KitFindings findings = Check();
    EXPECT_EQ(ProblemMessages(findings), Strings{Label + "can't be read"});
    EXPECT_EQ(ImageFacts(findings), Strings{});
  }
}

TEST(RomImages, ReadsInFixedBlocksWhateverTheFileSize) {
  // The same ROM after a header, followed by 1 MiB and by 64 GiB of zeros:
  // the same reads, none larger than the block, few bytes in all.
  std::vector<ImageFileRead> reads[2];
  // The casts matter: 64 << 30 doesn't fit a 32-bit int.
  for (const std::uint64_t zeros : {std::uint64_t{1} << 20, std::uint64_t{64} << 30}) {
    SCOPED_TRACE(zeros);
    LayImage(std::string(4096, 'H') + MakeImage({.Units = 255, .Last = false}) + MakeImage({.CodeType = 3}));
    ImageFiles().ZerosAfter = zeros;
    const KitFindings findings = Check();
    EXPECT_EQ(ProblemMessages(findings), Strings{});
    // 255 * 512 + 2048 bytes are 132608, or 129.5 KiB; neither the header nor the zeros after the
    // last image count.
    EXPECT_EQ(ImageFacts(findings), Strings{"CARD_A.rom: 2 images, 129.5 KiB, after a header of 4096 bytes"});
    std::uint64_t asked = 0;
    for (const ImageFileRead& read : ImageFileReads()) {
      EXPECT_LE(read.Capacity, RomBlockSize);
      // Adds up what was asked for, not what was delivered, so an oversized request near the end
      // of the file counts in full.
      asked += read.Capacity;
    }
    // Room for the search for the first image, the sum over its 255 units, and a few headers and
    // data structures. No term grows with the file's size.
    EXPECT_LE(asked, RomSearchLimit + 255 * RomUnit + 4 * (RomHeaderSize + RomDataStructureSize));
    // Index 0 is the run with 1 MiB, index 1 the one with 64 GiB. The list is copied because the
    // next LayImage starts afresh.
    reads[zeros > (1u << 20)] = ImageFileReads();
  }
  // An ASSERT, as the loop below would index past the shorter list if the counts differed.
  ASSERT_EQ(reads[0].size(), reads[1].size());
  for (std::size_t i = 0; i < reads[0].size(); ++i) {
    EXPECT_EQ(reads[0][i].Offset, reads[1][i].Offset);
    EXPECT_EQ(reads[0][i].Capacity, reads[1][i].Capacity);
  }
}

// A read may deliver less than was asked without the file having ended. A reader that took 7 bytes
// for the end would call the sound image cut short, or add up too few bytes.
TEST(RomImages, ReadsThatDeliverLittleAtATime) {
  LayImage(MakeImage({.Last = false}) + MakeImage({.CodeType = 3}));
  ImageFiles().ReadLimit = 7;
  KitFindings findings = Check();
  EXPECT_EQ(ProblemMessages(findings), Strings{});
  EXPECT_EQ(ImageFacts(findings), Strings{"CARD_A.rom: 2 images, 4 KiB"});

  LayImage(With(MakeImage({.Last = false}), 100, "?") + MakeImage({.CodeType = 3}));
  ImageFiles().ReadLimit = 7;
  findings = Check();
  EXPECT_EQ(ProblemMessages(findings),
            Strings{Label + "is damaged: the first 2048 bytes of image 1 (at offset 0x0), its initialization size, add "
                            "up to 128 modulo 256, not 0"});
  EXPECT_EQ(ImageFacts(findings), Strings{});
}

// The updater refuses exactly the images the checker names a problem of:
// both judge by the one walk and its one verdict.
TEST(RomImages, TheUpdaterAndTheCheckerAgree) {
  const std::string sound = MakeImage();
  const std::string efi = MakeImage({.Units = 8, .CodeType = 3});
  struct Case {
    const char* name;
    std::string bytes;
    std::uint64_t zerosAfter;
    bool sound;
  };
  // Lengths over 255 units need both bytes: 300 is 0x12C, whose low byte alone would give 44
  // units, and 256 is 0x100, whose low byte would give length 0. The initialization size has a
  // single byte, so it stays at 255 or below there.
  const Case cases[] = {
      {"a sound image", sound, 0, true},
      {"a chain with an EFI image", MakeImage({.Last = false}) + efi, 0, true},
      {"a header first", std::string(2048, 'H') + sound, 0, true},
      {"bytes after the last image", sound + "after", 0, true},
      {"a large file", MakeImage({.Units = 255, .Last = false}) + efi, 4u << 20, true},
      // Real images are this long: the length's high byte counts.
      {"a first image of 300 units in a chain", MakeImage({.Units = 300, .InitUnits = 200, .Last = false}) + efi, 0,
       true},
      {"one image of exactly 256 units", MakeImage({.Units = 256, .InitUnits = 255}), 0, true},
      {"a damaged checksum", With(sound, 100, "?"), 0, false},
      {"a cut copy", MakeImage({.Last = false}) + efi.substr(0, 1000), 0, false},
      {"another vendor", MakeImage({.VendorId = 0x1234}), 0, false},
      {"another class", MakeImage({.BaseClass = 0x02}), 0, false},
      {"not a ROM", "not a ROM image at all", 0, false},
      {"empty", "", 0, false},
      {"no PCIR", With(sound, 0x1C, "XXXX"), 0, false},
      {"an initialization size past the file", With(sound, 2, "\x05"), 0, false},
      {"missing", "", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LayImage(c.bytes);
    ImageFiles().ZerosAfter = c.zerosAfter;
    if (std::string(c.name) == "missing") ImageFiles().Contents.clear();
    // Owned by the loop: HoldSoundImage leaves the file open in it even when it refuses the image,
    // so it has to be closed below.
    ImageFile held;
    EXPECT_EQ(HoldSoundImage(ImagePath, held), c.sound);
    // The updater shares the file with readers only, judges it through that
    // one handle and keeps it open for the flasher: no second open, no close.
    const bool opens = std::string(c.name) != "missing";
    // Compared before the close and the second check, both of which would add calls.
    EXPECT_EQ(StandInCalls(), Strings{"OpenImageFile(" + ImagePath + ", readers)"});
    EXPECT_EQ(held.Native != nullptr, opens);
    // An empty file is refused without a single read, and a missing one has no bytes in the table
    // either.
    EXPECT_EQ(ImageFileReads().empty(), c.bytes.empty());
    CloseImageFile(held);
    // The same bytes, now judged by the checker. The rest of the kit is in order, so having no
    // problem at all means that the image is sound.
    EXPECT_EQ(Check().Problems.empty(), c.sound);
  }
}

}  // namespace
