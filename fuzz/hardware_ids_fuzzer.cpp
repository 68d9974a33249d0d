// The hardware-ID analysis with its holder, on arbitrary lists and holders.
// The input's first four bytes are what the holder held before; the rest is
// the hardware-ID list, given as the platform's 260-byte buffer and at its
// own exact length. Checked against a plain reading of the tokenising rules:
// which device-ID token the holder takes (the one after the last "DEV"
// token of the first string), that its fifth byte stays zero, that no
// holder byte comes from outside the buffer, and the prefix verdict.

#include <optional>
#include <span>

#include "common/multi_string.h"
#include "detect/detect.h"
#include "fuzz_support.h"

namespace {

struct Token {
  std::size_t Start = 0;
  std::size_t Length = 0;
};

bool IsOneOf(char c, std::string_view set) { return set.find(c) != std::string_view::npos; }

// One tokenising step on `text` from `cursor`: skip delimiters, take up to
// the next one, move past it.
std::optional<Token> Step(const std::string& text, std::size_t& cursor, std::string_view set) {
  while (cursor < text.size() && IsOneOf(text[cursor], set)) ++cursor;
  if (cursor == text.size()) return std::nullopt;
  Token token{cursor, 0};
  while (cursor < text.size() && !IsOneOf(text[cursor], set)) ++cursor;
  token.Length = cursor - token.Start;
  if (cursor < text.size()) ++cursor;
  return token;
}

// The device-ID tokens the rules take from `list`, in order; the last one
// decides.
std::vector<Token> DeviceIds(const std::vector<char>& list) {
  std::size_t end = 0;
  while (end < list.size() && list[end] != '\0') ++end;
  if (end == list.size()) return {};  // the first string is not ended
  const std::string first(list.data(), end);
  std::size_t cursor = 0;
  if (!Step(first, cursor, "&,_")) return {};
  std::vector<Token> ids;
  while (const std::optional<Token> token = Step(first, cursor, "&,_")) {
    if (first.compare(token->Start, token->Length, "DEV") != 0) continue;
    if (const std::optional<Token> id = Step(first, cursor, "&")) ids.push_back(*id);
  }
  return ids;
}

// Whether `c` may stand in byte `i` of the holder past a short token's NUL:
// what the holder held, or what a copy of an earlier token left there from
// inside the buffer.
bool FromInside(char c, std::size_t i, const DeviceIdHolder& before,
                const std::vector<Token>& ids, const std::vector<char>& list) {
  if (c == before[i]) return true;
  for (const Token& id : ids) {
    if (id.Start + i < list.size() && c == list[id.Start + i]) return true;
    if (i == id.Length && c == '\0') return true;
  }
  return false;
}

void Check(const std::vector<char>& list, const DeviceIdHolder& before) {
  DeviceIdHolder holder = before;
  TakeDeviceId(std::span<const char>(list.data(), list.size()), holder);
  Require(holder[4] == '\0', "the holder's fifth byte was written");

  const std::vector<Token> ids = DeviceIds(list);
  if (ids.empty()) {
    Require(holder == before, "the holder changed without a device-ID token");
    Require(HasBridgePrefix(holder) == (before[0] == '0' && before[1] == '5' && before[2] == 'B'),
            "the prefix verdict changed without a copy");
    return;
  }
  // The last token's characters, then its NUL when it is shorter than four.
  const Token* id = &ids.back();
  const std::size_t copied = std::min<std::size_t>(id->Length, 4);
  for (std::size_t i = 0; i < copied; ++i) {
    Require(holder[i] == list[id->Start + i], "a holder byte is not the token's");
  }
  if (copied < 4) Require(holder[copied] == '\0', "a short token's copy is not ended");
  // Past that NUL the holder keeps bytes it held or bytes of the buffer:
  // never bytes from outside it.
  for (std::size_t i = copied + 1; i < 4; ++i) {
    Require(FromInside(holder[i], i, before, ids, list), "a holder byte came from outside the buffer");
  }
  const bool passes = id->Length >= 3 && list[id->Start] == '0' && list[id->Start + 1] == '5' &&
                      list[id->Start + 2] == 'B';
  Require(HasBridgePrefix(holder) == passes, "the prefix verdict differs from the token's");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput input{data, size};
  DeviceIdHolder before{};
  const std::string start = input.Bytes(4);
  std::copy(start.begin(), start.end(), before.begin());
  const std::string list = input.Rest();
  Check(ExactBuffer(list, ListCapacity), before);
  Check(ExactBuffer(list, list.size()), before);
  return 0;
}
