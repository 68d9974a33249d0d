#include "seal/seal.h"

#include <span>

#include "common/code_page.h"

namespace {

std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

SmallFileRead SmallFileOpenFailure(unsigned long error) {
  return error == ErrorFileNotFound || error == ErrorPathNotFound ? SmallFileRead::Missing : SmallFileRead::Failed;
}

SmallFileRead SmallFileSizeRead(std::uint64_t size, std::size_t limit) {
  return size > limit ? SmallFileRead::TooLarge : SmallFileRead::Read;
}

SignatureCheck CheckListSignature(const std::string& folder, const PublicKeyValue& key, std::string_view list) {
  std::string der;
  switch (ReadSmallFile(JoinPath(ActiveCodePage(), folder, SignatureFileName), SignatureLimit, der)) {
    case SmallFileRead::Read:
      break;
    case SmallFileRead::Missing:
      return SignatureCheck::Missing;
    case SmallFileRead::Failed:
      return SignatureCheck::Unreadable;
    case SmallFileRead::TooLarge:
      return SignatureCheck::NotDer;
  }
  const std::optional<SignatureValue> signature = ParseDerSignature(Bytes(der));
  if (!signature) return SignatureCheck::NotDer;
  return VerifySignature(key, list, *signature) ? SignatureCheck::Good : SignatureCheck::NotTheKeys;
}

SealVerdict OpenSeal(const std::string& folder, const std::optional<PublicKeyValue>& key, KitSeal& seal) {
  seal = KitSeal{};
  std::string list;
  switch (ReadSmallFile(JoinPath(ActiveCodePage(), folder, ManifestFileName), ManifestLimit, list)) {
    case SmallFileRead::Read:
      break;
    case SmallFileRead::Missing:
      // Only a sealed build requires a seal; an unsealed one runs a kit
      // without a list as it always did.
      if (!key) return {};
      seal.Applies = true;
      return {SealFault::ListMissing, ManifestFileName};
    case SmallFileRead::TooLarge:
    case SmallFileRead::Failed:
      // A list that is there but can't be read is no seal that holds.
      seal.Applies = true;
      return {SealFault::ListUnreadable, ManifestFileName};
  }
  seal.Applies = true;
  if (key) {
    switch (CheckListSignature(folder, *key, list)) {
      case SignatureCheck::Good:
        break;
      case SignatureCheck::Missing:
        return {SealFault::SignatureMissing, SignatureFileName};
      case SignatureCheck::Unreadable:
        // Not the same as a signature that is not the maker's: the kit may
        // be whole, on a medium that fails.
        return {SealFault::SignatureUnreadable, SignatureFileName};
      case SignatureCheck::NotDer:
      case SignatureCheck::NotTheKeys:
        return {SealFault::SignatureBad, SignatureFileName};
    }
  }
  seal.Lines = ParseManifest(ActiveCodePage(), list);
  for (const ManifestLine& line : seal.Lines) {
    if (line.Fault != ManifestLineFault::None) return {SealFault::ListUnreadable, ManifestFileName};
  }
  return {};
}

SealVerdict CheckHeldFile(const KitSeal& seal, const std::string& name, void* native) {
  if (!seal.Applies) return {};
  const ManifestLine* line = FindListed(seal.Lines, name);
  if (line == nullptr) return {SealFault::FileUnlisted, name};
  if (native == nullptr) return {SealFault::FileMissing, name};
  // A file that can't be read through its handle can't be shown to be the
  // one listed, nor that it is another.
  Digest digest{};
  if (!HashOpenFile(native, digest)) return {SealFault::FileUnreadable, name};
  if (digest != line->Hash) return {SealFault::FileChanged, name};
  return {};
}
