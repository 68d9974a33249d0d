/*
 * Walks a name by characters up to the first refused one and only then tests for a leading dash:
 * "-a:b" reports the colon.
 */
#include "common/image_name.h"

namespace {

constexpr std::string_view RefusedCharacters = "<>:\"/\\|?*";

bool IsRefused(char c) {
  // Without the cast, a byte from 0x80 up would be negative where char is signed and pass for a
  // control character.
  return static_cast<unsigned char>(c) < 0x20 || RefusedCharacters.find(c) != std::string_view::npos;
}

}  // namespace

ImageNameVerdict JudgeImageName(const CodePage& codePage, std::string_view name) {
  for (std::size_t at = 0, next = 0; at < name.size(); at = next) {
    next = NextCharOffset(codePage, name, at);
    // A double-byte character is never refused, whatever its second byte.
    if (next - at == 1 && IsRefused(name[at])) return {ImageNameFault::RefusedCharacter, name[at]};
  }
  if (name.starts_with('-')) return {ImageNameFault::LeadingDash, '-'};
  return {};
}
