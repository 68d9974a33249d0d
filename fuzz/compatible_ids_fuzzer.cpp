// The compatible-ID walk with its class and vendor tests, on arbitrary
// lists: the buffer the platform fills (260 bytes, padded or cut) and the
// input's own bytes at their exact length. The count must equal that of a
// plain byte-by-byte reading of the rules, and no byte outside the buffer
// may be read (AddressSanitizer watches the exactly sized heap copies).

#include <cstring>
#include <span>

#include "common/multi_string.h"
#include "detect/detect.h"
#include "fuzz_support.h"

namespace {

// The rules read plainly: entries follow one another, each ended by a NUL
// inside the buffer; an empty or unended string ends the list. Every entry
// but the first is "PCI\CC_0604" with "VEN_10DE" and a NUL 23 to 15 bytes
// before it, or it does not count.
int ExpectedCount(const std::vector<char>& list) {
  static const char ClassEntry[] = "PCI\\CC_0604";
  int count = 0;
  std::size_t start = 0;
  bool first = true;
  while (start < list.size()) {
    std::size_t end = start;
    while (end < list.size() && list[end] != '\0') ++end;
    if (end == list.size() || end == start) break;
    const bool isClass =
        end - start == 11 && std::memcmp(&list[start], ClassEntry, 11) == 0;
    const bool vendorBefore = start >= 23 && std::memcmp(&list[start - 23], "VEN_10DE", 8) == 0 &&
                              list[start - 15] == '\0';
    if (!first && isClass && vendorBefore) ++count;
    first = false;
    start = end + 1;
  }
  return count;
}

void Check(const std::vector<char>& list) {
  const int count = CountBridgeEntries(std::span<const char>(list.data(), list.size()));
  Require(count == ExpectedCount(list), "CountBridgeEntries differs from the walk's rules");
  Require(count >= 0 && static_cast<std::size_t>(count) * 12 <= list.size(),
          "more qualifying entries than the buffer can hold");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  Check(ExactBuffer(bytes, ListCapacity));
  Check(ExactBuffer(bytes, size));
  return 0;
}
