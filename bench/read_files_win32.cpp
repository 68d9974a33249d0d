// What reading a sealed kit's files costs, and hashing them, for
// bench/wine_seal.py.
//
//   read-files.exe read|hash <times> <file>...
//
// Reads each file `times` times, front to back, in blocks of 64 KiB through
// ReadFile with the offset in an OVERLAPPED, as the updater reads a file it
// hashes; `hash` also feeds every block to a CNG SHA-256, one per file and
// time. With 0 times it only starts, opens the files and ends: the cost of
// the rest, per time, is what wine_seal.py sets the sealed pass's extra
// work against. Exits 0, or 1 when a file can't be read or hashed.

#include <windows.h>
#include <bcrypt.h>
#include <shellapi.h>

#include <optional>
#include <vector>

namespace {

constexpr DWORD Block = 64 * 1024;

// One SHA-256 of what Add is given; the digest is thrown away.
class Sha256 {
 public:
  Sha256() {
    if (BCryptOpenAlgorithmProvider(&algorithm_, BCRYPT_SHA256_ALGORITHM, nullptr, 0) != 0) return;
    DWORD size = 0;
    ULONG got = 0;
    if (BCryptGetProperty(algorithm_, BCRYPT_OBJECT_LENGTH, reinterpret_cast<PUCHAR>(&size), sizeof size, &got,
                          0) != 0) {
      return;
    }
    object_.resize(size);
    if (BCryptCreateHash(algorithm_, &hash_, object_.data(), size, nullptr, 0, 0) != 0) hash_ = nullptr;
  }
  ~Sha256() {
    if (hash_ != nullptr) BCryptDestroyHash(hash_);
    if (algorithm_ != nullptr) BCryptCloseAlgorithmProvider(algorithm_, 0);
  }
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  bool Add(char* bytes, DWORD size) {
    return hash_ != nullptr && BCryptHashData(hash_, reinterpret_cast<PUCHAR>(bytes), size, 0) == 0;
  }
  bool Finish() {
    UCHAR digest[32];
    return hash_ != nullptr && BCryptFinishHash(hash_, digest, sizeof digest, 0) == 0;
  }

 private:
  BCRYPT_ALG_HANDLE algorithm_ = nullptr;
  BCRYPT_HASH_HANDLE hash_ = nullptr;
  std::vector<UCHAR> object_;
};

bool ReadOnce(HANDLE file, std::vector<char>& block, bool hashed) {
  std::optional<Sha256> hash;
  if (hashed) hash.emplace();
  bool good = true;
  for (ULONGLONG offset = 0; good;) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD read = 0;
    if (!ReadFile(file, block.data(), Block, &read, &at)) {
      good = GetLastError() == ERROR_HANDLE_EOF;
      read = 0;
    }
    if (read == 0) break;
    if (hash) good = hash->Add(block.data(), read);
    offset += read;
  }
  return good && (!hash || hash->Finish());
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  int count = 0;
  LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &count);
  if (args == nullptr || count < 4) return 2;
  const bool hashed = lstrcmpW(args[1], L"hash") == 0;
  const int times = _wtoi(args[2]);
  std::vector<char> block(Block);
  for (int i = 3; i < count; ++i) {
    const HANDLE file = CreateFileW(args[i], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    for (int done = 0; done < times; ++done) {
      if (!ReadOnce(file, block, hashed)) return 1;
    }
    CloseHandle(file);
  }
  return 0;
}
