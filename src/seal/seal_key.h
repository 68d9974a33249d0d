#pragma once

// The seal's signature and public key, taken apart on plain bytes. All of it
// is constexpr: the sealed build takes its built-in key apart while it is
// compiled, and a key that is no P-256 public key stops the build.
//
// - The signature, kit.sha256.sig, is what `openssl dgst -sha256 -sign`
//   writes for a P-256 key: an ECDSA-Sig-Value in DER, SEQUENCE { INTEGER r,
//   INTEGER s }. The platform verifies r and s as two 32-byte big-endian
//   numbers side by side.
// - The key is a SubjectPublicKeyInfo in PEM ("-----BEGIN PUBLIC KEY-----",
//   base64, "-----END PUBLIC KEY-----"), as `openssl ec -pubout` writes it:
//   algorithm id-ecPublicKey, curve prime256v1, and the point uncompressed
//   (04 X Y), which the platform imports as X and Y side by side.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

/// A signature's r and s, 32 bytes each, big-endian, side by side.
using SignatureValue = std::array<std::uint8_t, 64>;

/// A P-256 public key's X and Y, 32 bytes each, big-endian, side by side.
using PublicKeyValue = std::array<std::uint8_t, 64>;

/// Most bytes of a DER signature of a P-256 key (both numbers 33 bytes).
inline constexpr std::size_t SignatureLimit = 72;

/// Why a key can't be taken.
enum class KeyFault {
  None,
  NotPem,         ///< no "-----BEGIN PUBLIC KEY-----" ... "-----END PUBLIC KEY-----" around base64
  NotBase64,      ///< the text between holds a character or padding base64 has not
  NotKeyInfo,     ///< the bytes are no SubjectPublicKeyInfo (cut, trailing bytes, wrong tags or lengths)
  NotEcKey,       ///< another algorithm (an RSA key, say)
  OtherCurve,     ///< an EC key on another curve than P-256
  NotUncompressed,///< the point is compressed or malformed
};

/// A key taken apart, or why not.
struct ParsedKey {
  KeyFault Fault = KeyFault::NotPem;
  PublicKeyValue Value{};  ///< when None
};

/// Returns r‖s of the DER signature `der`; none unless it is one
/// SEQUENCE of two positive INTEGERs of at most 32 bytes each (a leading
/// zero byte allowed only where the next has its top bit set, so 33 bytes at
/// most), lengths in their shortest form, nothing after it.
constexpr std::optional<SignatureValue> ParseDerSignature(std::span<const std::uint8_t> der);

/// Returns the key in the PEM text `pem` (lines ending in LF or CR LF; text
/// before and after the markers is left alone), or why it is none.
constexpr ParsedKey ParsePublicKeyPem(std::string_view pem);

/// Returns the key in the DER SubjectPublicKeyInfo `der`, or why it is none.
constexpr ParsedKey ParseSubjectPublicKeyInfo(std::span<const std::uint8_t> der);

#include "seal/seal_key_impl.h"
