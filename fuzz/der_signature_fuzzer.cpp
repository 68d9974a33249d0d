// The signature reader on arbitrary bytes. Input: the DER bytes.
//
// Checked both ways against a plain encoder of DER: a signature that is read
// is exactly the minimal encoding of its r and s, so no two byte strings
// stand for one signature; and the first 64 bytes of the input taken as r‖s
// (when neither number is zero) are read back from their encoding.

#include "fuzz_support.h"
#include "seal/seal_key.h"

namespace {

bool IsZero(const std::uint8_t* number) {
  for (std::size_t i = 0; i < 32; ++i) {
    if (number[i] != 0) return false;
  }
  return true;
}

// The minimal INTEGER of the positive 32-byte number at `number`.
std::string EncodeNumber(const std::uint8_t* number) {
  std::size_t first = 0;
  while (first < 31 && number[first] == 0) ++first;
  std::string contents(reinterpret_cast<const char*>(number + first), 32 - first);
  if (static_cast<std::uint8_t>(contents[0]) >= 0x80) contents.insert(contents.begin(), '\0');
  return std::string{'\x02', static_cast<char>(contents.size())} + contents;
}

std::string Encode(const SignatureValue& value) {
  const std::string numbers = EncodeNumber(value.data()) + EncodeNumber(value.data() + 32);
  return std::string{'\x30', static_cast<char>(numbers.size())} + numbers;
}

std::span<const std::uint8_t> AsBytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // In a block of its own size, so that a read past the end is seen.
  const std::vector<char> der = ExactBuffer(std::string_view(reinterpret_cast<const char*>(data), size), size);
  const std::optional<SignatureValue> read = ParseDerSignature(AsBytes({der.data(), der.size()}));
  if (read) {
    Require(!IsZero(read->data()) && !IsZero(read->data() + 32), "a signature read with a zero number");
    Require(Encode(*read) == std::string_view(der.data(), der.size()),
            "a signature read is not the minimal encoding of its numbers");
  }

  if (size < 64 || IsZero(data) || IsZero(data + 32)) return 0;
  SignatureValue value{};
  std::copy_n(data, value.size(), value.begin());
  const std::string encoded = Encode(value);
  Require(ParseDerSignature(AsBytes(encoded)) == value, "the encoding of r and s does not read back as them");
  return 0;
}
