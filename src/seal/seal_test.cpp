#include "seal/seal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "common/standin.h"
#include "seal/seal_standin.h"

namespace {

const std::string ListPath = "C:\\kit\\kit.sha256";
const std::string SignaturePath = "C:\\kit\\kit.sha256.sig";
// A key whose bytes are 0x40, 0x41, ...: the stand-in's check only
// compares it.
PublicKeyValue MakeKey() {
  PublicKeyValue key{};
  // For 64 bytes the values end at 0x40 + 63 = 0x7F, so none wraps round.
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(0x40 + i);
  return key;
}
const PublicKeyValue Key = MakeKey();

std::string Line(const std::string& bytes, const std::string& name) {
  return ManifestLineFor(TestSha256(bytes), name);
}

// The texts "flasher" and "catalogue" stand for the files' contents; tests that hold a file must
// give the same text to match its line.
const std::string List = Line("flasher", "nvflash.exe") + Line("catalogue", "setup.ini");

class SealTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetStandIns(); }
};

TEST_F(SealTest, OpensWhatTheBuildAndTheKitCallFor) {
  struct Case {
    const char* what;
    bool sealedBuild;
    std::optional<std::string> list, signature;
    SealFault fault;
    const char* file;
    bool applies;
  };
  const std::string signedList = DerSignature(StandInSign(Key, List));
  const std::string otherList = List + Line("image", "CARD_A.rom");
  // Without a key a missing list means no seal, with one it is a fault. substr(1) drops the 0x30
  // tag, so the signature no longer parses. One byte over SignatureLimit makes the read end as
  // TooLarge, which must count as a bad signature and not a missing one. The last case signs the
  // list with its empty line, so the signature holds and the line itself is what fails.
  const Case cases[] = {
      {"an unsealed build, no list: as always", false, {}, {}, SealFault::None, "", false},
      {"an unsealed build checks the list's hashes, not its signature", false, List, {}, SealFault::None, "", true},
      {"an unsealed build, a line it can't read", false, List + "nothing\n", {}, SealFault::ListUnreadable,
       "kit.sha256", true},
      {"a sealed build, its list signed", true, List, signedList, SealFault::None, "", true},
      {"a sealed build, no list", true, {}, {}, SealFault::ListMissing, "kit.sha256", true},
      {"a sealed build, no signature", true, List, {}, SealFault::SignatureMissing, "kit.sha256.sig", true},
      {"a signature over another list", true, otherList, signedList, SealFault::SignatureBad, "kit.sha256.sig",
       true},
      {"a signature that is no DER", true, List, signedList.substr(1), SealFault::SignatureBad, "kit.sha256.sig",
       true},
      {"a signature file too long", true, List, std::string(SignatureLimit + 1, '\x30'), SealFault::SignatureBad,
       "kit.sha256.sig", true},
      {"a signed list with a line it can't read", true, List + "\n", DerSignature(StandInSign(Key, List + "\n")),
       SealFault::ListUnreadable, "kit.sha256", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the files and the call log of the case before; otherwise an old signature could be
    // found, or an old read counted below.
    ResetStandIns();
    if (c.list) SealFiles().SmallFiles[ListPath] = *c.list;
    if (c.signature) SealFiles().SmallFiles[SignaturePath] = *c.signature;
    KitSeal seal;
    const SealVerdict verdict = OpenSeal("C:\\kit", c.sealedBuild ? std::optional(Key) : std::nullopt, seal);
    EXPECT_EQ(verdict.Fault, c.fault);
    EXPECT_EQ(verdict.File, c.file);
    EXPECT_EQ(seal.Applies, c.applies);
    // The signature is read only where one is required.
    const bool signatureRead = std::count(StandInCalls().begin(), StandInCalls().end(),
                                          "ReadSmallFile(" + SignaturePath + ")") > 0;
    // Holds in both directions: a sealed build that has its list must read the signature, and in
    // the other cases it must stay unread.
    EXPECT_EQ(signatureRead, c.sealedBuild && c.list.has_value());
  }
}

TEST_F(SealTest, ASignatureThatCantBeReadIsToldAsThatNotAsAnotherMakers) {
  SealFiles().SmallFiles[ListPath] = List;
  SealFiles().SmallFileFaults[SignaturePath] = SmallFileRead::Failed;
  KitSeal seal;
  const SealVerdict verdict = OpenSeal("C:\\kit", Key, seal);
  EXPECT_EQ(verdict.Fault, SealFault::SignatureUnreadable);
  EXPECT_EQ(verdict.File, "kit.sha256.sig");
}

TEST(SmallFileOpenFailureTest, OnlyNothingAtThePathIsMissing) {
  // A list another program holds open, or one this program may not read,
  // is there: taken for no list, an unsealed build would check nothing.
  struct Case {
    unsigned long error;
    SmallFileRead read;
  };
  const Case cases[] = {
      {2, SmallFileRead::Missing},    // ERROR_FILE_NOT_FOUND
      {3, SmallFileRead::Missing},    // ERROR_PATH_NOT_FOUND
      {5, SmallFileRead::Failed},     // ERROR_ACCESS_DENIED
      {32, SmallFileRead::Failed},    // ERROR_SHARING_VIOLATION
      {33, SmallFileRead::Failed},    // ERROR_LOCK_VIOLATION
      {206, SmallFileRead::Failed},   // ERROR_FILENAME_EXCED_RANGE
      {1920, SmallFileRead::Failed},  // ERROR_CANT_ACCESS_FILE
      {0, SmallFileRead::Failed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(SmallFileOpenFailure(c.error), c.read);
  }
}

TEST(SmallFileSizeReadTest, AFileOfTheLimitIsReadOneByteMoreIsNot) {
  struct Case {
    std::uint64_t size;
    std::size_t limit;
    SmallFileRead read;
  };
  const Case cases[] = {
      {0, ManifestLimit, SmallFileRead::Read},
      {65536, ManifestLimit, SmallFileRead::Read},
      {65537, ManifestLimit, SmallFileRead::TooLarge},
      // Past what 32 bits count: never taken for a small size.
      {(std::uint64_t{1} << 32) + 1, ManifestLimit, SmallFileRead::TooLarge},
      {72, SignatureLimit, SmallFileRead::Read},
      {73, SignatureLimit, SmallFileRead::TooLarge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    EXPECT_EQ(SmallFileSizeRead(c.size, c.limit), c.read);
  }
}

TEST_F(SealTest, AListOfTheMostBytesReadIsTakenOneByteMoreIsNot) {
  // 512 lines of 128 bytes: 65,536, each naming a file of its own.
  std::string most;
  for (int i = 0; i < 512; ++i) most += Line("file", "f" + std::to_string(10000 + i) + std::string(55, 'x'));
  ASSERT_EQ(most.size(), 65536u);
  std::string longer = most;
  longer.insert(longer.size() - 1, "x");
  for (const std::string* list : {&most, &longer}) {
    SCOPED_TRACE(list->size());
    ResetStandIns();
    SealFiles().SmallFiles[ListPath] = *list;
    SealFiles().SmallFiles[SignaturePath] = DerSignature(StandInSign(Key, *list));
    KitSeal seal;
    const SealVerdict verdict = OpenSeal("C:\\kit", Key, seal);
    EXPECT_EQ(verdict.Fault, list == &most ? SealFault::None : SealFault::ListUnreadable);
    EXPECT_EQ(seal.Lines.size(), list == &most ? 512u : 0u);
  }
}

TEST_F(SealTest, AListThatIsThereButCantBeReadIsNoSealThatHolds) {
  for (const SmallFileRead read : {SmallFileRead::TooLarge, SmallFileRead::Failed}) {
    ResetStandIns();
    SealFiles().SmallFileFaults[ListPath] = read;
    KitSeal seal;
    EXPECT_EQ(OpenSeal("C:\\kit", std::nullopt, seal).Fault, SealFault::ListUnreadable);
    EXPECT_TRUE(seal.Applies);
  }
}

TEST_F(SealTest, AHeldFileMatchesOnlyItsOwnLineHashedThroughItsHandle) {
  KitSeal seal;
  SealFiles().SmallFiles[ListPath] = List;
  ASSERT_EQ(OpenSeal("C:\\kit", std::nullopt, seal).Fault, SealFault::None);
  std::string flasher = "flasher", changed = "flasher!", catalogue = "catalogue";
  SealFiles().HandlesAreStrings = true;
  struct Case {
    const char* what;
    std::string name;
    void* native;
    SealFault fault;
  };
  const Case cases[] = {
      {"the file listed", "nvflash.exe", &flasher, SealFault::None},
      {"its name in another case, as the file system compares it", "NVFLASH.EXE", &flasher, SealFault::None},
      {"a changed byte", "nvflash.exe", &changed, SealFault::FileChanged},
      {"another listed file's bytes", "nvflash.exe", &catalogue, SealFault::FileChanged},
      {"listed, but not there to be held", "setup.ini", nullptr, SealFault::FileMissing},
      {"a file the list leaves out", "CARD_A.rom", &flasher, SealFault::FileUnlisted},
      {"a file neither listed nor there", "CARD_A.rom", nullptr, SealFault::FileUnlisted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SealVerdict verdict = CheckHeldFile(seal, c.name, c.native);
    EXPECT_EQ(verdict.Fault, c.fault);
    EXPECT_EQ(verdict.File, c.fault == SealFault::None ? "" : c.name);
  }
  // A file that can't be read through its handle can't be shown to match.
  SealFiles().HashFails = true;
  EXPECT_EQ(CheckHeldFile(seal, "nvflash.exe", &flasher).Fault, SealFault::FileUnreadable);
  // Without a seal that applies nothing is hashed.
  ResetStandIns();
  EXPECT_EQ(CheckHeldFile(KitSeal{}, "nvflash.exe", &flasher).Fault, SealFault::None);
  EXPECT_TRUE(StandInCalls().empty());
}

TEST(TestSha256, GivesTheKnownDigests) {
  // The host's stand-in hash must be SHA-256 itself: --seal's lines and the
  // checker's tests compare against it.
  EXPECT_EQ(DigestHex(TestSha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // 1000 bytes pad to 1024, which is 16 blocks, so this also checks that the state carries over
  // from block to block; "abc" fits in one.
  EXPECT_EQ(DigestHex(TestSha256(std::string(1000, 'a'))),
            "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3");
}

}  // namespace
