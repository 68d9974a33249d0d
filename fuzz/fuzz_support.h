#pragma once

// Shared pieces of the fuzz targets: taking an input apart, and stopping
// with a message when a result breaks a rule. A broken rule aborts, which
// libFuzzer reports as a finding and saves the input that caused it.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

/// Stops the run with `what` when `holds` is false.
inline void Require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "rule broken: %s\n", what);
  std::abort();
}

/// Takes a fuzzer's input apart from the front; past its end every take
/// yields zeros or nothing.
struct FuzzInput {
  const std::uint8_t* Data;
  std::size_t Size;

  /// Returns the next byte, or 0 when none is left.
  std::uint8_t Byte() {
    if (Size == 0) return 0;
    --Size;
    return *Data++;
  }

  /// Returns the next `count` bytes, fewer when the input ends first.
  std::string Bytes(std::size_t count) {
    count = std::min(count, Size);
    std::string taken(reinterpret_cast<const char*>(Data), count);
    Data += count;
    Size -= count;
    return taken;
  }

  /// Returns all bytes that are left.
  std::string Rest() { return Bytes(Size); }
};

/// Returns `bytes` in a heap block of exactly that size (with `padTo`, padded
/// with zeros to that size, or cut to it), so that AddressSanitizer reports
/// any read past its end.
inline std::vector<char> ExactBuffer(std::string_view bytes, std::size_t padTo) {
  std::vector<char> buffer(padTo, '\0');
  std::copy_n(bytes.begin(), std::min(bytes.size(), padTo), buffer.begin());
  return buffer;
}
