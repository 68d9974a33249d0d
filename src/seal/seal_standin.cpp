#include "seal/seal_standin.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "common/standin.h"

// Built on the first call, so it exists even when another file's static initializer asks for it
// first.
SealSettings& SealFiles() {
  static SealSettings settings;
  return settings;
}

// The variable is there for its initializer, which registers the reset before main runs.
[[maybe_unused]] static const bool registered = OnStandInReset([] { SealFiles() = SealSettings{}; });

namespace {

constexpr std::array<std::uint32_t, 64> Rounds = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// `n` must be from 1 to 31: at 0 the left shift would be by 32, which is undefined.
std::uint32_t Rotate(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

void Compress(std::array<std::uint32_t, 8>& state, const std::uint8_t* block) {
  std::array<std::uint32_t, 64> w{};
  for (int i = 0; i < 16; ++i) {
    // Words are read high byte first: 61 62 63 80 becomes 0x61626380. Widening before the shift
    // keeps a byte of 0x80 or more from overflowing int.
    w[i] = std::uint32_t{block[4 * i]} << 24 | std::uint32_t{block[4 * i + 1]} << 16 |
           std::uint32_t{block[4 * i + 2]} << 8 | block[4 * i + 3];
  }
  for (int i = 16; i < 64; ++i) {
    const std::uint32_t s0 = Rotate(w[i - 15], 7) ^ Rotate(w[i - 15], 18) ^ (w[i - 15] >> 3);
    const std::uint32_t s1 = Rotate(w[i - 2], 17) ^ Rotate(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  auto v = state;
  for (int i = 0; i < 64; ++i) {
    const std::uint32_t t1 = v[7] + (Rotate(v[4], 6) ^ Rotate(v[4], 11) ^ Rotate(v[4], 25)) +
                             ((v[4] & v[5]) ^ (~v[4] & v[6])) + Rounds[i] + w[i];
    const std::uint32_t t2 =
        (Rotate(v[0], 2) ^ Rotate(v[0], 13) ^ Rotate(v[0], 22)) + ((v[0] & v[1]) ^ (v[0] & v[2]) ^ (v[1] & v[2]));
    // Both sums are taken before this shift, as they read the old words. The ranges overlap, so
    // the copy runs from the end. Afterwards v[4] holds the old v[3], to which t1 is added.
    std::copy_backward(v.begin(), v.end() - 1, v.end());
    v[4] += t1;
    v[0] = t1 + t2;
  }
  for (int i = 0; i < 8; ++i) state[i] += v[i];
}

}  // namespace

Digest TestSha256(std::string_view bytes) {
  std::array<std::uint32_t, 8> state = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                        0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  std::string padded(bytes);
  const std::uint64_t bits = static_cast<std::uint64_t>(bytes.size()) * 8;
  // Padding is 0x80, zeros up to 56 bytes past a multiple of 64, then the bit count in eight
  // bytes. "abc" gets 52 zeros and fills one block; 56 bytes of text no longer fit one and take
  // two.
  padded += '\x80';
  while (padded.size() % 64 != 56) padded += '\0';
  for (int i = 7; i >= 0; --i) padded += static_cast<char>(bits >> (8 * i));
  for (std::size_t at = 0; at < padded.size(); at += 64) {
    Compress(state, reinterpret_cast<const std::uint8_t*>(padded.data() + at));
  }
  Digest digest{};
  for (int i = 0; i < 32; ++i) digest[i] = static_cast<std::uint8_t>(state[i / 4] >> (24 - 8 * (i % 4)));
  return digest;
}

SignatureValue StandInSign(const PublicKeyValue& key, std::string_view message) {
  SignatureValue signature{};
  const Digest digest = TestSha256(message);
  std::copy(digest.begin(), digest.end(), signature.begin());
  std::copy_n(key.begin(), 32, signature.begin() + 32);
  return signature;
}

std::string DerSignature(const SignatureValue& signature) {
  // Skips leading zero bytes but keeps the last, so a number that is zero comes out as 02 01 00. A
  // first byte of 0x80 or more gets a zero in front, or it would read as negative.
  const auto integer = [&signature](std::size_t from) {
    std::size_t at = from;
    while (at < from + 31 && signature[at] == 0) ++at;
    std::string bytes(signature.begin() + static_cast<std::ptrdiff_t>(at),
                      signature.begin() + static_cast<std::ptrdiff_t>(from + 32));
    if (static_cast<unsigned char>(bytes[0]) >= 0x80) bytes.insert(0, 1, '\0');
    return std::string{'\x02', static_cast<char>(bytes.size())} + bytes;
  };
  // Two numbers take at most 2 * 35 = 70 bytes, so one length byte is enough.
  const std::string body = integer(0) + integer(32);
  return std::string{'\x30', static_cast<char>(body.size())} + body;
}

SmallFileRead ReadSmallFile(const std::string& path, std::size_t limit, std::string& bytes) {
  RecordCall("ReadSmallFile(" + path + ")");
  bytes.clear();
  if (const auto fault = SealFiles().SmallFileFaults.find(path); fault != SealFiles().SmallFileFaults.end()) {
    return fault->second;
  }
  const auto file = SealFiles().SmallFiles.find(path);
  if (file == SealFiles().SmallFiles.end()) return SmallFileRead::Missing;
  // The product's own size rule, so that a test's list at the limit is read.
  const SmallFileRead read = SmallFileSizeRead(file->second.size(), limit);
  if (read == SmallFileRead::Read) bytes = file->second;
  return read;
}

// A handle the test named in Held, or with HandlesAreStrings one that points
// at its bytes, as the image-file stand-in's do.
bool HashOpenFile(void* native, Digest& digest) {
  RecordCall(native ? "HashOpenFile(open)" : "HashOpenFile(none)");
  if (native == nullptr || SealFiles().HashFails) return false;
  if (const auto held = SealFiles().Held.find(native); held != SealFiles().Held.end()) {
    digest = TestSha256(held->second);
    return true;
  }
  // Without this flag an unknown handle fails here and is never dereferenced; with it, the handle
  // must point at a live std::string.
  if (!SealFiles().HandlesAreStrings) return false;
  digest = TestSha256(*static_cast<const std::string*>(native));
  return true;
}

// Unlike HashOpenFile, this leaves no entry in the call log. On failure `digest` keeps its old
// value.
bool HashBytes(std::string_view bytes, Digest& digest) {
  if (SealFiles().HashFails) return false;
  digest = TestSha256(bytes);
  return true;
}

bool VerifySignature(const PublicKeyValue& key, std::string_view message, const SignatureValue& signature) {
  RecordCall("VerifySignature()");
  return signature == StandInSign(key, message);
}
