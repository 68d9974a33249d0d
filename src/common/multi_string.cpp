/*
 * Walks a list by offsets into its buffer: EntryAt finds one entry, NextEntryOffset steps past its
 * NUL, and ListEntries repeats the two, copying each entry.
 */
#include "common/multi_string.h"

#include <cstring>

std::optional<std::string_view> EntryAt(std::span<const char> list, std::size_t offset) {
  // Reached when an entry's NUL is the buffer's last byte: the next offset then equals the size.
  if (offset >= list.size()) return std::nullopt;
  const char* start = list.data() + offset;
  const void* end = std::memchr(start, '\0', list.size() - offset);
  // A string the buffer does not end ends the list, and so does an empty one.
  if (end == nullptr || end == start) return std::nullopt;
  return std::string_view(start, static_cast<const char*>(end) - start);
}

std::size_t NextEntryOffset(std::span<const char> list, std::string_view entry) {
  // In "ab\0c\0\0" the entry at 0 has size 2, so the next starts at 0 + 2 + 1 = 3. `entry` must
  // point into `list` itself, not into a copy.
  return static_cast<std::size_t>(entry.data() - list.data()) + entry.size() + 1;
}

std::vector<std::string> ListEntries(std::span<const char> list) {
  std::vector<std::string> entries;
  for (auto entry = EntryAt(list, 0); entry; entry = EntryAt(list, NextEntryOffset(list, *entry))) {
    entries.emplace_back(*entry);
  }
  return entries;
}
