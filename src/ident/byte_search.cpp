#include "ident/byte_search.h"

#include <cstdint>
#include <cstring>

// VBIOS_PORTABLE_SEARCH leaves SSE2 out, so that tests and fuzzing reach the
// portable code on machines that have it.
#if defined(__SSE2__) && !defined(VBIOS_PORTABLE_SEARCH)
#define VBIOS_SSE2_SEARCH 1
#include <emmintrin.h>
#endif

namespace {

bool PhraseAt(const char* bytes) { return std::memcmp(bytes, SignOnPhrase.data(), SignOnPhrase.size()) == 0; }

#if defined(VBIOS_SSE2_SEARCH)
// A bit for each of the 16 bytes at `bytes` that equals the byte in every
// lane of `wanted`; bit 0 for the first.
unsigned Matches16(const char* bytes, __m128i wanted) {
  const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, wanted)));
}
#else
constexpr std::uint64_t Ones = 0x0101010101010101;

// Eight bytes from `bytes`, in one load; any byte order will do.
std::uint64_t LoadEight(const char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// Flags the zero bytes of `word` (and at times a byte after a zero byte,
// which the close look of the callers sorts out): never misses one.
std::uint64_t ZeroBytes(std::uint64_t word) { return (word - Ones) & ~word & (Ones << 7); }
#endif

}  // namespace

const char* FindByte(const char* bytes, std::size_t size, char byte) {
  std::size_t at = 0;
#if defined(VBIOS_SSE2_SEARCH)
  const __m128i wanted = _mm_set1_epi8(byte);
  for (; at + 16 <= size; at += 16) {
    if (const unsigned found = Matches16(bytes + at, wanted)) return bytes + at + __builtin_ctz(found);
  }
#else
  const std::uint64_t pattern = Ones * static_cast<unsigned char>(byte);
  for (; at + 8 <= size; at += 8) {
    if (ZeroBytes(LoadEight(bytes + at) ^ pattern) != 0) break;  // the byte is among these eight
  }
#endif
  for (; at < size; ++at) {
    if (bytes[at] == byte) return bytes + at;
  }
  return nullptr;
}

const char* FindLastByte(const char* bytes, std::size_t size, char byte) {
  std::size_t end = size;
#if defined(VBIOS_SSE2_SEARCH)
  const __m128i wanted = _mm_set1_epi8(byte);
  for (; end >= 16; end -= 16) {
    if (const unsigned found = Matches16(bytes + end - 16, wanted)) {
      return bytes + end - 16 + (31 - __builtin_clz(found));
    }
  }
#else
  const std::uint64_t pattern = Ones * static_cast<unsigned char>(byte);
  for (; end >= 8; end -= 8) {
    if (ZeroBytes(LoadEight(bytes + end - 8) ^ pattern) != 0) break;  // among these eight
  }
#endif
  while (end > 0) {
    if (bytes[--end] == byte) return bytes + end;
  }
  return nullptr;
}

// A place is looked at closely only when it holds the phrase's first byte
// and, 14 bytes on, its last, which in a report is rare.
const char* FindSignOnPhrase(const char* bytes, std::size_t size) {
  constexpr std::size_t LastAt = SignOnPhrase.size() - 1;
  std::size_t at = 0;
#if defined(VBIOS_SSE2_SEARCH)
  const __m128i first = _mm_set1_epi8(SignOnPhrase.front());
  const __m128i last = _mm_set1_epi8(SignOnPhrase.back());
  for (; at + LastAt + 16 <= size; at += 16) {
    for (unsigned both = Matches16(bytes + at, first) & Matches16(bytes + at + LastAt, last); both != 0;
         both &= both - 1) {
      const char* place = bytes + at + __builtin_ctz(both);
      if (PhraseAt(place)) return place;
    }
  }
#else
  const std::uint64_t first = Ones * static_cast<unsigned char>(SignOnPhrase.front());
  const std::uint64_t last = Ones * static_cast<unsigned char>(SignOnPhrase.back());
  for (; at + LastAt + 8 <= size; at += 8) {
    const std::uint64_t firsts = ZeroBytes(LoadEight(bytes + at) ^ first);
    const std::uint64_t lasts = ZeroBytes(LoadEight(bytes + at + LastAt) ^ last);
    if ((firsts & lasts) == 0) continue;
    for (std::size_t place = at; place < at + 8; ++place) {
      if (PhraseAt(bytes + place)) return bytes + place;
    }
  }
#endif
  for (; at + SignOnPhrase.size() <= size; ++at) {
    if (PhraseAt(bytes + at)) return bytes + at;
  }
  return nullptr;
}
