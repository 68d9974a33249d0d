/*
 * Checks the readers of public keys and DER signatures twice over: static asserts run them during
 * compilation, and the tests run them on tables of good and broken input. Small helpers build DER
 * from tag, length and contents, so a case can spoil one chosen place. Signatures are compared as
 * hex text or "none", keys by their KeyFault, so a key's refusal is also checked for its reason.
 * The key tests go from the DER structure to the PEM text around it and expect the same P256Point
 * from both.
 */
#include "seal/seal_key.h"
#include "seal/seal_test_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The P-256 key's X and Y, as `openssl ec -pubin -text` shows them.
constexpr std::string_view P256Point =
    "4148d45ed54b22b7299e494cbc73b79a5a0b6e359f6f3d0c6c38a9644530b6e3"
    "1c5cffc9547adbb17e5039e67fb4611ef40d052795565da89ebb73b6ce4adf41";

// The key is read while the program is compiled.
static_assert(ParsePublicKeyPem(P256Pem).Fault == KeyFault::None);
// Value holds X then Y without the point's leading 0x04: index 0 is X's first byte and index 63 is
// Y's last. Both happen to be 0x41, so a start shifted by one byte fails the build.
static_assert(ParsePublicKeyPem(P256Pem).Value[0] == 0x41 && ParsePublicKeyPem(P256Pem).Value[63] == 0x41);
static_assert(ParsePublicKeyPem(P384Pem).Fault == KeyFault::OtherCurve);
constexpr std::uint8_t SmallSignature[] = {0x30, 0x06, 0x02, 0x01, 0x01, 0x02, 0x01, 0x7F};
static_assert(ParseDerSignature(SmallSignature).has_value());

using Bytes = std::vector<std::uint8_t>;

// Two digits make a byte, so "4148" gives 0x41, 0x48. The bound i + 1 < size keeps empty text from
// wrapping below zero and leaves out an odd last digit. std::stoi throws on a pair such as "zz".
Bytes FromHex(std::string_view hex) {
  Bytes bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return bytes;
}

std::string ToHex(std::span<const std::uint8_t> bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string hex;
  for (const std::uint8_t byte : bytes) hex += {digits[byte >> 4], digits[byte & 0x0F]};
  return hex;
}

// A DER item of a short length, as the tables spell them out.
Bytes Der(std::uint8_t tag, const Bytes& contents) {
  // The length goes into one byte, which DER reads as a plain length only below 128; from 0x80 up
  // it marks another form. The largest contents built here are a whole key's, 89 bytes.
  Bytes item{tag, static_cast<std::uint8_t>(contents.size())};
  item.insert(item.end(), contents.begin(), contents.end());
  return item;
}

// Takes `a` by value, so operands such as r and s stay as they were and can be joined again in
// later cases.
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// r‖s of ParseDerSignature in hex, or "none".
std::string SignatureHex(const Bytes& der) {
  const std::optional<SignatureValue> value = ParseDerSignature(der);
  return value ? ToHex(*value) : "none";
}

std::string Repeat(std::string_view text, std::size_t times) {
  std::string repeated;
  while (times-- > 0) repeated += text;
  return repeated;
}

// Fills up to the 64 digits that a 32-byte number takes: "7f" gets 62 zeros in front. Longer text
// would make the subtraction wrap round, so `hex` must not exceed 64 digits.
std::string Padded(std::string_view hex) { return std::string(64 - hex.size(), '0') + std::string(hex); }

TEST(DerSignature, TakesWhatOpensslWrites) {
  // `openssl dgst -sha256 -sign` with the P-256 key, twice: r and s as
  // `openssl asn1parse` shows them; the second s needs its zero byte.
  const Bytes both32 = FromHex(
      "304402204ea7dc01857e427f31307bb0d334a3db51814bed7a10ad4300099db1f9a185bd022073076076d748bfb7437446f527"
      "59e54e3147d07ba0eff474d5ed6a4d266654c6");
  // Here s has length 0x21, 33 bytes, because 0x84 has its top bit set and would read as negative
  // without the zero. The expected text starts at 84.
  const Bytes s33 = FromHex(
      "304502206c08b5a00f6f246d7787c16403bd95cb0f493b81fab8a645d79d1b00ac1aa93a02210084e6b2e7154e770633386a64"
      "61259190dde5ea2c7f16ba28186478e812340c1a");
  EXPECT_EQ(SignatureHex(both32),
            "4ea7dc01857e427f31307bb0d334a3db51814bed7a10ad4300099db1f9a185bd"
            "73076076d748bfb7437446f52759e54e3147d07ba0eff474d5ed6a4d266654c6");
  EXPECT_EQ(SignatureHex(s33),
            "6c08b5a00f6f246d7787c16403bd95cb0f493b81fab8a645d79d1b00ac1aa93a"
            "84e6b2e7154e770633386a6461259190dde5ea2c7f16ba28186478e812340c1a");
  // Every cut of them is refused.
  for (const Bytes& whole : {both32, s33}) {
    // Stops before the full size, so the cuts run from 0 to 69 bytes and from 0 to 70. The outer
    // length then promises more than is there.
    for (std::size_t size = 0; size < whole.size(); ++size) {
      EXPECT_EQ(SignatureHex(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size))), "none")
          << "cut to " << size;
    }
  }
}

TEST(DerSignature, TakesOnlyTwoPositiveMinimalNumbersInTheShortestForms) {
  const Bytes r = Der(0x02, {0x01});
  const Bytes s = Der(0x02, {0x7F});
  const std::string rs = Padded("01") + Padded("7f");
  // Parentheses ask for 31 copies of 0x11, where braces would give two bytes. The number is 33
  // bytes long, its value the 32 bytes of top33Hex.
  const Bytes top33 = Bytes{0x00, 0x80} + Bytes(31, 0x11);
  const std::string top33Hex = "80" + Repeat("11", 31);
  struct Case {
    const char* what;
    Bytes der;
    std::string value;  // r‖s in hex, or "none"
  };
  // The first four cases are taken, up to the longest form of 2 + 2 * (2 + 33) = 72 bytes; the
  // rest are refused. 00 80 passes because 80 alone would be negative, but 00 7F does not, as 7F
  // needs no zero. 30 81 06 gives the same length as 30 06 in a longer form. 02 02 7F claims two
  // bytes where the sequence has one left.
  const Case cases[] = {
      {"one byte each", Der(0x30, r + s), rs},
      {"a zero byte that keeps the top bit from the sign", Der(0x30, Der(0x02, {0x00, 0x80}) + s),
       Padded("80") + Padded("7f")},
      {"33 bytes each, 72 in all", Der(0x30, Der(0x02, top33) + Der(0x02, top33)), top33Hex + top33Hex},
      {"32 bytes with the top bit clear", Der(0x30, r + Der(0x02, Bytes(32, 0x7F))), Padded("01") + Repeat("7f", 32)},
      // The numbers.
      {"a zero byte not needed", Der(0x30, Der(0x02, {0x00, 0x7F}) + s), "none"},
      {"two zero bytes", Der(0x30, Der(0x02, {0x00, 0x00, 0x80}) + s), "none"},
      {"33 bytes without the zero", Der(0x30, Der(0x02, Bytes(33, 0x11)) + s), "none"},
      {"34 bytes", Der(0x30, Der(0x02, Bytes{0x00} + top33) + s), "none"},
      {"a negative r", Der(0x30, Der(0x02, {0x80}) + s), "none"},
      {"a negative s", Der(0x30, r + Der(0x02, {0xFF, 0x01})), "none"},
      {"zero", Der(0x30, Der(0x02, {0x00}) + s), "none"},
      {"an empty r", Der(0x30, Der(0x02, {}) + s), "none"},
      {"an empty s", Der(0x30, r + Der(0x02, {})), "none"},
      // The lengths' forms.
      {"a long form for a short length", Bytes{0x30, 0x81, 0x06} + r + s, "none"},
      {"a number's long form", Der(0x30, Bytes{0x02, 0x81, 0x01, 0x01} + s), "none"},
      {"the indefinite form", Bytes{0x30, 0x80} + r + s + Bytes{0x00, 0x00}, "none"},
      {"a length past the end", Bytes{0x30, 0x07} + r + s, "none"},
      {"a number's length past the sequence", Der(0x30, r + Bytes{0x02, 0x02, 0x7F}), "none"},
      // Tags and what follows.
      {"a SET", Der(0x31, r + s), "none"},
      {"a BIT STRING for r", Der(0x30, Der(0x03, {0x01}) + s), "none"},
      {"an ENUMERATED for s", Der(0x30, r + Der(0x0A, {0x7F})), "none"},
      {"one number", Der(0x30, r), "none"},
      {"three numbers", Der(0x30, r + s + s), "none"},
      {"a byte after s inside", Der(0x30, r + s + Bytes{0x00}), "none"},
      {"a byte after the sequence", Der(0x30, r + s) + Bytes{0x00}, "none"},
      {"a second sequence", Der(0x30, r + s) + Der(0x30, r + s), "none"},
      {"nothing", {}, "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(SignatureHex(c.der), c.value);
  }
}

// The P-256 key as DER, built item by item so that each can be changed.
const Bytes EcPublicKey = Der(0x06, {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x02, 0x01});
const Bytes Prime256v1 = Der(0x06, {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x07});

// `bits` is the whole contents of the BIT STRING, including its first byte, the count of unused
// bits. This lets a case set that count wrong or leave it out.
Bytes KeyInfo(const Bytes& algorithm, const Bytes& bits) { return Der(0x30, Der(0x30, algorithm) + Der(0x03, bits)); }

Bytes Point() { return Bytes{0x04} + FromHex(P256Point); }

KeyFault DerFault(const Bytes& der) { return ParseSubjectPublicKeyInfo(der).Fault; }

TEST(SubjectPublicKeyInfo, TakesAP256KeyWithAnUncompressedPointOnly) {
  // The algorithm takes 21 bytes and the BIT STRING 68, so the outer length is 89 and the whole
  // key 91 bytes. The 0x00 says that no bits are unused.
  const Bytes good = KeyInfo(EcPublicKey + Prime256v1, Bytes{0x00} + Point());
  const ParsedKey key = ParseSubjectPublicKeyInfo(good);
  ASSERT_EQ(key.Fault, KeyFault::None);
  EXPECT_EQ(ToHex(key.Value), P256Point);
  // Even a cut inside the point must give NotKeyInfo, not NotUncompressed: the outer length no
  // longer fits, and that counts before the point's form.
  for (std::size_t size = 0; size < good.size(); ++size) {
    EXPECT_EQ(DerFault(Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size))), KeyFault::NotKeyInfo)
        << "cut to " << size;
  }

  const Bytes rsaEncryption = Der(0x06, {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x01});
  const Bytes secp384r1 = Der(0x06, {0x2B, 0x81, 0x04, 0x00, 0x22});
  const Bytes bits = Bytes{0x00} + Point();
  Bytes long_form = good;
  // Turns 30 59 into 30 81 59: still 89 bytes of contents, but in the long form, which DER allows
  // only from 128 up.
  long_form.insert(long_form.begin() + 1, 0x81);
  struct Case {
    const char* what;
    Bytes der;
    KeyFault fault;
  };
  // A BIT STRING of just 0x00 has its count byte but no point, so it is NotUncompressed; an empty
  // one lacks even the count and is NotKeyInfo. The compressed case takes 64 hex digits of
  // P256Point, which is X alone. The hybrid case keeps the full 65 bytes, so a check of the length
  // would not catch it, only one of the lead byte.
  const Case cases[] = {
      {"another algorithm", KeyInfo(rsaEncryption + Der(0x05, {}), bits), KeyFault::NotEcKey},
      {"another curve", KeyInfo(EcPublicKey + secp384r1, bits), KeyFault::OtherCurve},
      {"a curve given by its parameters", KeyInfo(EcPublicKey + Der(0x30, Der(0x02, {0x01})), bits),
       KeyFault::OtherCurve},
      {"no curve", KeyInfo(EcPublicKey, bits), KeyFault::NotKeyInfo},
      {"a compressed point", KeyInfo(EcPublicKey + Prime256v1, Bytes{0x00, 0x03} + FromHex(P256Point.substr(0, 64))),
       KeyFault::NotUncompressed},
      {"a hybrid point", KeyInfo(EcPublicKey + Prime256v1, Bytes{0x00, 0x06} + FromHex(P256Point)),
       KeyFault::NotUncompressed},
      {"a point a byte short", KeyInfo(EcPublicKey + Prime256v1, Bytes(bits.begin(), bits.end() - 1)),
       KeyFault::NotUncompressed},
      {"a point a byte long", KeyInfo(EcPublicKey + Prime256v1, bits + Bytes{0x00}), KeyFault::NotUncompressed},
      {"no point", KeyInfo(EcPublicKey + Prime256v1, {0x00}), KeyFault::NotUncompressed},
      // The structure.
      {"unused bits", KeyInfo(EcPublicKey + Prime256v1, Bytes{0x04} + Point()), KeyFault::NotKeyInfo},
      {"an empty BIT STRING", KeyInfo(EcPublicKey + Prime256v1, {}), KeyFault::NotKeyInfo},
      {"an OCTET STRING for the key", Der(0x30, Der(0x30, EcPublicKey + Prime256v1) + Der(0x04, bits)),
       KeyFault::NotKeyInfo},
      {"a third algorithm item", KeyInfo(EcPublicKey + Prime256v1 + Der(0x05, {}), bits), KeyFault::NotKeyInfo},
      {"an item after the key", Der(0x30, Der(0x30, EcPublicKey + Prime256v1) + Der(0x03, bits) + Der(0x05, {})),
       KeyFault::NotKeyInfo},
      {"a byte after it all", good + Bytes{0x00}, KeyFault::NotKeyInfo},
      {"a long form for a short length", long_form, KeyFault::NotKeyInfo},
      {"a SET outside", Der(0x31, Der(0x30, EcPublicKey + Prime256v1) + Der(0x03, bits)), KeyFault::NotKeyInfo},
      {"nothing", {}, KeyFault::NotKeyInfo},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(DerFault(c.der), c.fault);
  }
}

// Changes the first match only. An ASSERT would need a function returning void, hence EXPECT_NE;
// with no match the replace below it then throws std::out_of_range, so a case can't go on with an
// unchanged key.
std::string Replace(std::string_view text, std::string_view what, std::string_view with) {
  std::string replaced(text);
  const std::size_t at = replaced.find(what);
  EXPECT_NE(at, std::string::npos) << what;
  return replaced.replace(at, what.size(), with);
}

TEST(PublicKeyPem, TakesAP256KeyAsOpensslWritesItAndTellsWhyNot) {
  std::string crlf;
  for (const char c : P256Pem) crlf += c == '\n' ? "\r\n" : std::string(1, c);
  // Without this line the base64 is still well formed, but its 64 characters give 48 bytes where
  // the DER calls for 91. The fault is therefore the structure's, not the base64 text's.
  const std::string_view secondLine = "bz0MbDipZEUwtuMcXP/JVHrbsX5QOeZ/tGEe9A0FJ5VWXaieu3O2zkrfQQ==\n";
  struct Case {
    const char* what;
    std::string pem;
    KeyFault fault;
  };
  // The fault tells which layer refused: markers, base64 or DER. Markers with nothing between them
  // pass the first two and fail as DER. In the key's last group "QQ==", the second Q is 010000:
  // two bits finish the byte 0x41 and four are left over. R is 010001, which gives the same byte
  // but leaves a bit set, so it is refused.
  const Case cases[] = {
      {"as written", std::string(P256Pem), KeyFault::None},
      {"CR LF", crlf, KeyFault::None},
      {"text around it", "key of CARD_A:\n" + std::string(P256Pem) + "(end)", KeyFault::None},
      {"no line end after the end marker", std::string(P256Pem.substr(0, P256Pem.size() - 1)), KeyFault::None},
      {"lines of another length", Replace(P256Pem, "Wf\nbz0M", "Wfbz0M\n"), KeyFault::None},
      // Keys of other kinds.
      {"P-384", std::string(P384Pem), KeyFault::OtherCurve},
      {"secp256k1", std::string(Secp256k1Pem), KeyFault::OtherCurve},
      {"RSA", std::string(RsaPem), KeyFault::NotEcKey},
      {"a compressed point", std::string(P256CompressedPem), KeyFault::NotUncompressed},
      {"a cut key", Replace(P256Pem, secondLine, ""), KeyFault::NotKeyInfo},
      {"no base64", "-----BEGIN PUBLIC KEY-----\n-----END PUBLIC KEY-----\n", KeyFault::NotKeyInfo},
      // The markers.
      {"nothing", "", KeyFault::NotPem},
      {"no begin marker", Replace(P256Pem, "-----BEGIN PUBLIC KEY-----\n", ""), KeyFault::NotPem},
      {"no end marker", Replace(P256Pem, "-----END PUBLIC KEY-----", ""), KeyFault::NotPem},
      {"another kind of PEM",
       Replace(Replace(P256Pem, "BEGIN PUBLIC", "BEGIN EC PUBLIC"), "END PUBLIC", "END EC PUBLIC"), KeyFault::NotPem},
      {"base64 on the begin marker's line", Replace(P256Pem, "KEY-----\nMFkw", "KEY-----MFkw\n"), KeyFault::NotPem},
      {"the end marker on a base64 line", Replace(P256Pem, "Q==\n-----END", "Q==-----END"), KeyFault::NotPem},
      // The base64 text.
      {"a character base64 has not", Replace(P256Pem, "MFkw", "MF!w"), KeyFault::NotBase64},
      {"a blank inside a line", Replace(P256Pem, "MFkw", "MF kw"), KeyFault::NotBase64},
      {"a tab inside a line", Replace(P256Pem, "MFkw", "MF\tkw"), KeyFault::NotBase64},
      {"a trailing blank", Replace(P256Pem, "Wf\n", "Wf \n"), KeyFault::NotBase64},
      {"an empty line", Replace(P256Pem, "Wf\n", "Wf\n\n"), KeyFault::NotBase64},
      {"a lone CR for a line end", Replace(P256Pem, "Wf\n", "Wf\r"), KeyFault::NotBase64},
      {"padding inside", Replace(P256Pem, "MFkw", "MF=="), KeyFault::NotBase64},
      {"no padding", Replace(P256Pem, "Q==\n", "Q\n"), KeyFault::NotBase64},
      {"three padding characters", Replace(P256Pem, "fQQ==\n", "fQ===\n"), KeyFault::NotBase64},
      {"bits set past the last byte", Replace(P256Pem, "Q==\n", "R==\n"), KeyFault::NotBase64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ParsedKey key = ParsePublicKeyPem(c.pem);
    EXPECT_EQ(key.Fault, c.fault);
    if (c.fault == KeyFault::None) {
      EXPECT_EQ(ToHex(key.Value), P256Point);
    }
  }
}

}  // namespace
