#include "seal/seal.h"

#include "common/dll_search_win32.h"
#include "common/paths_win32.h"

#include <windows.h>
#include <bcrypt.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// CNG is loaded from the system folder, as SetupAPI is: bcrypt.dll is not
// one of the DLLs that Windows always takes from there, and as an import it
// would be looked for first in the kit folder, before WinMain runs.
struct Cng {
  decltype(&BCryptOpenAlgorithmProvider) OpenAlgorithmProvider = nullptr;
  decltype(&BCryptCloseAlgorithmProvider) CloseAlgorithmProvider = nullptr;
  decltype(&BCryptGetProperty) GetProperty = nullptr;
  decltype(&BCryptCreateHash) CreateHash = nullptr;
  decltype(&BCryptHashData) HashData = nullptr;
  decltype(&BCryptFinishHash) FinishHash = nullptr;
  decltype(&BCryptDestroyHash) DestroyHash = nullptr;
  decltype(&BCryptImportKeyPair) ImportKeyPair = nullptr;
  decltype(&BCryptVerifySignature) VerifySignature = nullptr;
  decltype(&BCryptDestroyKey) DestroyKey = nullptr;
};

const Cng* LoadCng() {
  static Cng api;
  static const bool loaded = [] {
    const HMODULE module = LoadSystemDll("bcrypt.dll");
    return module != nullptr && FindExport(module, "BCryptOpenAlgorithmProvider", api.OpenAlgorithmProvider) &&
           FindExport(module, "BCryptCloseAlgorithmProvider", api.CloseAlgorithmProvider) &&
           FindExport(module, "BCryptGetProperty", api.GetProperty) &&
           FindExport(module, "BCryptCreateHash", api.CreateHash) &&
           FindExport(module, "BCryptHashData", api.HashData) &&
           FindExport(module, "BCryptFinishHash", api.FinishHash) &&
           FindExport(module, "BCryptDestroyHash", api.DestroyHash) &&
           FindExport(module, "BCryptImportKeyPair", api.ImportKeyPair) &&
           FindExport(module, "BCryptVerifySignature", api.VerifySignature) &&
           FindExport(module, "BCryptDestroyKey", api.DestroyKey);
  }();
  return loaded ? &api : nullptr;
}

// One SHA-256 under way. Windows 7 wants the hash object's memory from its
// caller, sized as the provider says.
class Sha256 {
 public:
  Sha256() : api_(LoadCng()) {
    if (api_ == nullptr) return;
    if (api_->OpenAlgorithmProvider(&algorithm_, BCRYPT_SHA256_ALGORITHM, nullptr, 0) != 0) return;
    DWORD size = 0;
    ULONG got = 0;
    const auto sizeBytes = reinterpret_cast<PUCHAR>(&size);
    if (api_->GetProperty(algorithm_, BCRYPT_OBJECT_LENGTH, sizeBytes, sizeof size, &got, 0) != 0) return;
    object_.reset(new UCHAR[size]());
    if (api_->CreateHash(algorithm_, &hash_, object_.get(), size, nullptr, 0, 0) != 0) hash_ = nullptr;
  }
  ~Sha256() {
    if (hash_ != nullptr) api_->DestroyHash(hash_);
    if (algorithm_ != nullptr) api_->CloseAlgorithmProvider(algorithm_, 0);
  }
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  /// Adds `size` bytes at `bytes`. Returns false when it can't.
  bool Add(const void* bytes, std::size_t size) {
    if (hash_ == nullptr) return false;
    // HashData takes a pointer to bytes it does not change.
    auto* data = static_cast<PUCHAR>(const_cast<void*>(bytes));
    return api_->HashData(hash_, data, static_cast<ULONG>(size), 0) == 0;
  }

  /// Ends the hash into `digest`. Returns false when it can't.
  bool Finish(Digest& digest) {
    if (hash_ == nullptr) return false;
    return api_->FinishHash(hash_, digest.data(), static_cast<ULONG>(digest.size()), 0) == 0;
  }

 private:
  const Cng* api_;
  BCRYPT_ALG_HANDLE algorithm_ = nullptr;
  BCRYPT_HASH_HANDLE hash_ = nullptr;
  std::unique_ptr<UCHAR[]> object_;
};

constexpr DWORD HashBlock = 256 * 1024;

// Reads all `size` bytes of the open file `file` into `bytes`. Returns false
// when they can't be read, or there are more: a file that grew meanwhile.
bool ReadWhole(HANDLE file, DWORD size, std::string& bytes) {
  bytes.resize(static_cast<std::size_t>(size) + 1);
  DWORD read = 0;
  if (!ReadFile(file, bytes.data(), size + 1, &read, nullptr) || read != size) return false;
  bytes.resize(read);
  return true;
}

}  // namespace

SmallFileRead ReadSmallFile(const std::string& path, std::size_t limit, std::string& bytes) {
  bytes.clear();
  // Shared with readers only: nobody writes it while it is read. The wide
  // call with the long form reaches the seal's files in every kit folder
  // the flasher's own names fit in: kit.sha256.sig is longer than them.
  const HANDLE file = CreateFileW(LongPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return SmallFileOpenFailure(GetLastError());
  LARGE_INTEGER size{};
  SmallFileRead outcome = SmallFileRead::Failed;
  if (GetFileSizeEx(file, &size) && size.QuadPart >= 0) {
    outcome = SmallFileSizeRead(static_cast<std::uint64_t>(size.QuadPart), limit);
  }
  if (outcome == SmallFileRead::Read && !ReadWhole(file, static_cast<DWORD>(size.QuadPart), bytes)) {
    outcome = SmallFileRead::Failed;
  }
  CloseHandle(file);
  if (outcome != SmallFileRead::Read) bytes.clear();
  return outcome;
}

bool HashOpenFile(void* native, Digest& digest) {
  if (native == nullptr) return false;
  Sha256 hash;
  std::vector<char> block(HashBlock);
  for (std::uint64_t offset = 0;;) {
    // On a handle opened for plain reads, the offset in OVERLAPPED says
    // where the read starts; past the end it fails with ERROR_HANDLE_EOF.
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD read = 0;
    if (!ReadFile(static_cast<HANDLE>(native), block.data(), HashBlock, &read, &at)) {
      if (GetLastError() != ERROR_HANDLE_EOF) return false;
      read = 0;
    }
    if (read == 0) break;
    if (!hash.Add(block.data(), read)) return false;
    offset += read;
  }
  return hash.Finish(digest);
}

bool HashBytes(std::string_view bytes, Digest& digest) {
  Sha256 hash;
  return hash.Add(bytes.data(), bytes.size()) && hash.Finish(digest);
}

bool VerifySignature(const PublicKeyValue& key, std::string_view message, const SignatureValue& signature) {
  Digest digest{};
  const Cng* api = LoadCng();
  if (api == nullptr || !HashBytes(message, digest)) return false;
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  if (api->OpenAlgorithmProvider(&algorithm, BCRYPT_ECDSA_P256_ALGORITHM, nullptr, 0) != 0) return false;
  // The public key blob: its header, then X and Y.
  std::array<UCHAR, sizeof(BCRYPT_ECCKEY_BLOB) + std::tuple_size_v<PublicKeyValue>> blob{};
  const BCRYPT_ECCKEY_BLOB header{BCRYPT_ECDSA_PUBLIC_P256_MAGIC, 32};
  std::memcpy(blob.data(), &header, sizeof header);
  std::memcpy(blob.data() + sizeof header, key.data(), key.size());
  BCRYPT_KEY_HANDLE imported = nullptr;
  bool good = false;
  if (api->ImportKeyPair(algorithm, nullptr, BCRYPT_ECCPUBLIC_BLOB, &imported, blob.data(),
                         static_cast<ULONG>(blob.size()), 0) == 0) {
    auto* signed_ = const_cast<PUCHAR>(signature.data());
    good = api->VerifySignature(imported, nullptr, digest.data(), static_cast<ULONG>(digest.size()), signed_,
                                static_cast<ULONG>(signature.size()), 0) == 0;
    api->DestroyKey(imported);
  }
  api->CloseAlgorithmProvider(algorithm, 0);
  return good;
}
