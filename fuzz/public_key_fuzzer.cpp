// The key readers on arbitrary bytes. Input: the bytes, read as a PEM text
// by ParsePublicKeyPem and as DER by ParseSubjectPublicKeyInfo.
//
// Checked: DER is taken only in the one form of a P-256 key with an
// uncompressed point (the fixed 27 bytes before X and Y), and its value is
// the input's last 64 bytes; a PEM text is taken only when the base64
// between its markers, its line ends taken out, is exactly the base64 of
// that form; and the input's bytes wrapped into a PEM text as openssl wraps
// them read as the same key, or fail for the same reason, as the bytes
// themselves.

#include "fuzz_support.h"
#include "seal/seal_key.h"

namespace {

// What comes before X and Y in a P-256 key's SubjectPublicKeyInfo (a
// NUL among them: the view is given its size).
constexpr char KeyInfoHeadBytes[] =
    "\x30\x59\x30\x13\x06\x07\x2a\x86\x48\xce\x3d\x02\x01\x06\x08\x2a\x86\x48\xce\x3d\x03\x01\x07\x03\x42\x00\x04";
constexpr std::string_view KeyInfoHead(KeyInfoHeadBytes, sizeof KeyInfoHeadBytes - 1);

std::string Base64(std::string_view bytes) {
  static constexpr char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t group = 0;
    for (std::size_t j = 0; j < 3; ++j) {
      group = group << 8 | (i + j < bytes.size() ? static_cast<std::uint8_t>(bytes[i + j]) : 0);
    }
    const std::size_t kept = std::min<std::size_t>(bytes.size() - i, 3) + 1;
    for (std::size_t j = 0; j < 4; ++j) text += j < kept ? digits[(group >> (18 - 6 * j)) & 0x3F] : '=';
  }
  return text;
}

// `bytes` in PEM, 64 base64 digits a line.
std::string Pem(std::string_view bytes) {
  const std::string digits = Base64(bytes);
  std::string pem = "-----BEGIN PUBLIC KEY-----\n";
  for (std::size_t at = 0; at < digits.size(); at += 64) pem += digits.substr(at, 64) + "\n";
  return pem + "-----END PUBLIC KEY-----\n";
}

std::string Canonical(const PublicKeyValue& value) {
  return std::string(KeyInfoHead) + std::string(reinterpret_cast<const char*>(value.data()), value.size());
}

// The base64 digits between the markers of `pem`, line ends taken out.
std::string Body(std::string_view pem) {
  std::string_view body = pem.substr(pem.find("-----BEGIN PUBLIC KEY-----") + 26);
  body = body.substr(0, body.find("-----END PUBLIC KEY-----"));
  std::string digits;
  for (const char c : body) {
    if (c != '\r' && c != '\n') digits += c;
  }
  return digits;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<char> buffer = ExactBuffer(std::string_view(reinterpret_cast<const char*>(data), size), size);
  const std::string_view bytes(buffer.data(), buffer.size());

  const ParsedKey fromDer = ParseSubjectPublicKeyInfo({reinterpret_cast<const std::uint8_t*>(buffer.data()), size});
  Require(fromDer.Fault != KeyFault::NotPem && fromDer.Fault != KeyFault::NotBase64, "a PEM fault for DER");
  if (fromDer.Fault == KeyFault::None) Require(bytes == Canonical(fromDer.Value), "DER taken in another form");

  const ParsedKey fromPem = ParsePublicKeyPem(bytes);
  if (fromPem.Fault == KeyFault::None) {
    Require(Body(bytes) == Base64(Canonical(fromPem.Value)), "a PEM key taken from other base64");
  }

  if (size <= 1024) {
    const ParsedKey wrapped = ParsePublicKeyPem(Pem(bytes));
    Require(wrapped.Fault == fromDer.Fault && wrapped.Value == fromDer.Value,
            "the bytes wrapped in PEM read otherwise than the bytes");
  }
  return 0;
}
