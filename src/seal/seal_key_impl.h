#pragma once
// The constexpr bodies of seal_key.h's parsers. Included by seal_key.h only.
//
// Fixed buffers and spans only, so that a key can be read while the
// program is compiled. DER is read strictly: one encoding of each value is
// taken, the one `openssl` writes, so that no two byte strings stand for
// one signature or one key.

#include <algorithm>

namespace seal_key_detail {

using Bytes = std::span<const std::uint8_t>;

/// Returns whether `rest` starts with a DER length in its shortest form;
/// then `length` holds it and `rest` is past it.
constexpr bool TakeLength(Bytes& rest, std::size_t& length) {
  if (rest.empty()) return false;
  const std::uint8_t first = rest[0];
  rest = rest.subspan(1);
  if (first < 0x80) {
    length = first;
    return true;
  }
  // 0x80 is BER's indefinite form; three length bytes or more would give
  // more bytes than any key or signature read here has.
  const std::size_t count = first & 0x7F;
  if (count == 0 || count > 2 || rest.size() < count || rest[0] == 0) return false;
  length = 0;
  for (std::size_t i = 0; i < count; ++i) length = length * 256 + rest[i];
  rest = rest.subspan(count);
  // A length below 128 has its one-byte form; with a first byte not zero,
  // two bytes always hold 256 or more.
  return length >= 0x80;
}

/// Returns whether `rest` starts with a whole DER item tagged `tag`; then
/// `contents` holds its contents and `rest` is past it.
constexpr bool TakeItem(Bytes& rest, std::uint8_t tag, Bytes& contents) {
  if (rest.empty() || rest[0] != tag) return false;
  Bytes after = rest.subspan(1);
  std::size_t length = 0;
  if (!TakeLength(after, length) || after.size() < length) return false;
  contents = after.first(length);
  rest = after.subspan(length);
  return true;
}

/// Returns whether `rest` starts with a whole DER item of any one-byte tag
/// (the long tag form never occurs here); then `tag` and `contents` hold it.
constexpr bool TakeAnyItem(Bytes& rest, std::uint8_t& tag, Bytes& contents) {
  if (rest.empty() || (rest[0] & 0x1F) == 0x1F) return false;
  tag = rest[0];
  return TakeItem(rest, tag, contents);
}

/// Returns whether `rest` starts with a positive INTEGER of at most 32
/// bytes in DER's minimal form; then `number` holds it, left-padded with
/// zeros.
constexpr bool TakeNumber(Bytes& rest, std::span<std::uint8_t, 32> number) {
  Bytes contents;
  if (!TakeItem(rest, 0x02, contents) || contents.empty()) return false;
  if (contents[0] & 0x80) return false;  // negative
  if (contents[0] == 0) {
    // A zero byte only keeps the next one's top bit from reading as a sign;
    // alone it is the number zero, which no signature holds.
    if (contents.size() == 1 || !(contents[1] & 0x80)) return false;
    contents = contents.subspan(1);
  }
  if (contents.size() > number.size()) return false;
  std::fill(number.begin(), number.end(), std::uint8_t{0});
  std::copy(contents.begin(), contents.end(), number.end() - static_cast<std::ptrdiff_t>(contents.size()));
  return true;
}

/// Returns whether `a` holds the same bytes as `b`.
constexpr bool SameBytes(Bytes a, Bytes b) { return std::equal(a.begin(), a.end(), b.begin(), b.end()); }

// The OIDs' contents as DER writes them: id-ecPublicKey
// (1.2.840.10045.2.1) and the curve prime256v1 (1.2.840.10045.3.1.7).
inline constexpr std::uint8_t EcPublicKeyOid[] = {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x02, 0x01};
inline constexpr std::uint8_t Prime256v1Oid[] = {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x07};

/// The fields of a SubjectPublicKeyInfo, before they are judged.
struct KeyInfoFields {
  Bytes Algorithm;                 ///< the algorithm OID's contents
  bool HasParameters = false;      ///< whether the algorithm has parameters
  std::uint8_t ParametersTag = 0;  ///< their tag
  Bytes Parameters;                ///< their contents
  Bytes Key;                       ///< the BIT STRING's contents past its unused-bits byte
};

/// Returns whether `der` is one SubjectPublicKeyInfo, SEQUENCE { SEQUENCE {
/// OID, optional parameters }, BIT STRING with no unused bits } and nothing
/// after it; then `fields` holds them.
constexpr bool TakeKeyInfo(Bytes der, KeyInfoFields& fields) {
  Bytes info;
  if (!TakeItem(der, 0x30, info) || !der.empty()) return false;
  Bytes algorithm;
  if (!TakeItem(info, 0x30, algorithm) || !TakeItem(algorithm, 0x06, fields.Algorithm)) return false;
  fields.HasParameters = !algorithm.empty();
  if (fields.HasParameters && !TakeAnyItem(algorithm, fields.ParametersTag, fields.Parameters)) return false;
  Bytes bits;
  if (!algorithm.empty() || !TakeItem(info, 0x03, bits) || !info.empty()) return false;
  if (bits.empty() || bits[0] != 0) return false;
  fields.Key = bits.subspan(1);
  return true;
}

/// Returns the value of base64 digit `c`, or -1 when it is none.
constexpr int Base64Digit(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

/// Most bytes a PEM key may decode to: a P-256 key has 91, and an RSA key
/// of up to 4096 bits fits too, so that it is refused as NotEcKey, not as
/// too long.
inline constexpr std::size_t PemBytesLimit = 1024;

/// Base64 decoded, or why it is none.
struct Decoded {
  KeyFault Fault = KeyFault::None;
  std::array<std::uint8_t, PemBytesLimit> Data{};
  std::size_t Size = 0;
};

/// Returns `digits`, base64 digits in groups of four with '=' padding at
/// the end only and no bits set past the last byte, decoded.
constexpr Decoded DecodeBase64(std::string_view digits) {
  Decoded out;
  std::size_t padding = 0;
  while (padding < 2 && padding < digits.size() && digits[digits.size() - 1 - padding] == '=') ++padding;
  if (digits.size() % 4 != 0) return {KeyFault::NotBase64};
  if ((digits.size() - padding) * 6 / 8 > PemBytesLimit) return {KeyFault::NotKeyInfo};
  std::uint32_t bits = 0;
  std::size_t bitCount = 0;
  for (std::size_t i = 0; i + padding < digits.size(); ++i) {
    const int digit = Base64Digit(digits[i]);
    if (digit < 0) return {KeyFault::NotBase64};
    bits = (bits << 6 | static_cast<std::uint32_t>(digit)) & 0xFFFFFF;
    bitCount += 6;
    if (bitCount >= 8) {
      bitCount -= 8;
      out.Data[out.Size++] = static_cast<std::uint8_t>(bits >> bitCount);
    }
  }
  // The bits of the last digit past the last byte are zero in the one
  // encoding of those bytes.
  if ((bits & ((1u << bitCount) - 1)) != 0) return {KeyFault::NotBase64};
  return out;
}

inline constexpr std::string_view PemBegin = "-----BEGIN PUBLIC KEY-----";
inline constexpr std::string_view PemEnd = "-----END PUBLIC KEY-----";

/// Returns whether `text` starts with a line end, LF or CR LF; then `text`
/// is past it.
constexpr bool TakeLineEnd(std::string_view& text) {
  const std::size_t length = text.starts_with("\r\n") ? 2 : text.starts_with('\n') ? 1 : 0;
  text.remove_prefix(length);
  return length != 0;
}

/// Room for the base64 digits of PemBytesLimit bytes.
using Base64Digits = std::array<char, (PemBytesLimit + 2) / 3 * 4>;

/// Returns the base64 digits of `body`, the lines between the markers
/// (each ended by LF or CR LF), joined, in `digits`; the fault when a line
/// is empty or is not ended.
constexpr KeyFault JoinBase64Lines(std::string_view body, Base64Digits& digits, std::size_t& size) {
  size = 0;
  while (!body.empty()) {
    const std::size_t end = body.find_first_of("\r\n");
    if (end == std::string_view::npos) return KeyFault::NotPem;  // the end marker does not start a line
    if (end == 0) return KeyFault::NotBase64;                      // an empty line
    if (size + end > digits.size()) return KeyFault::NotKeyInfo;  // longer than any key read here
    std::copy_n(body.begin(), end, digits.begin() + static_cast<std::ptrdiff_t>(size));
    size += end;
    body.remove_prefix(end);
    // A CR not followed by LF ends no line: base64 has no such character.
    if (!TakeLineEnd(body)) return KeyFault::NotBase64;
  }
  return KeyFault::None;
}

}  // namespace seal_key_detail

constexpr std::optional<SignatureValue> ParseDerSignature(std::span<const std::uint8_t> der) {
  using namespace seal_key_detail;
  if (der.size() > SignatureLimit) return std::nullopt;
  Bytes numbers;
  if (!TakeItem(der, 0x30, numbers) || !der.empty()) return std::nullopt;
  SignatureValue value{};
  const std::span<std::uint8_t, 64> both(value);
  if (!TakeNumber(numbers, both.first<32>()) || !TakeNumber(numbers, both.last<32>())) return std::nullopt;
  if (!numbers.empty()) return std::nullopt;
  return value;
}

constexpr ParsedKey ParseSubjectPublicKeyInfo(std::span<const std::uint8_t> der) {
  using namespace seal_key_detail;
  KeyInfoFields fields;
  if (!TakeKeyInfo(der, fields)) return {KeyFault::NotKeyInfo};
  if (!SameBytes(fields.Algorithm, EcPublicKeyOid)) return {KeyFault::NotEcKey};
  // A curve given by its parameters rather than its name is none that the
  // platform imports by name; no parameters at all name no curve.
  if (!fields.HasParameters) return {KeyFault::NotKeyInfo};
  if (fields.ParametersTag != 0x06 || !SameBytes(fields.Parameters, Prime256v1Oid)) return {KeyFault::OtherCurve};
  ParsedKey key{KeyFault::None};
  if (fields.Key.size() != 1 + key.Value.size() || fields.Key[0] != 0x04) return {KeyFault::NotUncompressed};
  std::copy(fields.Key.begin() + 1, fields.Key.end(), key.Value.begin());
  return key;
}

constexpr ParsedKey ParsePublicKeyPem(std::string_view pem) {
  using namespace seal_key_detail;
  const std::size_t begin = pem.find(PemBegin);
  if (begin == std::string_view::npos) return {KeyFault::NotPem};
  std::string_view body = pem.substr(begin + PemBegin.size());
  if (!TakeLineEnd(body)) return {KeyFault::NotPem};
  const std::size_t end = body.find(PemEnd);
  if (end == std::string_view::npos) return {KeyFault::NotPem};
  body = body.substr(0, end);
  Base64Digits digits{};
  std::size_t size = 0;
  if (const KeyFault fault = JoinBase64Lines(body, digits, size); fault != KeyFault::None) return {fault};
  const Decoded decoded = DecodeBase64(std::string_view(digits.data(), size));
  if (decoded.Fault != KeyFault::None) return {decoded.Fault};
  return ParseSubjectPublicKeyInfo(Bytes(decoded.Data.data(), decoded.Size));
}
