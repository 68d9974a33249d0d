#include "ident/catalog.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace {

// Returns whether some entry of `entries` is exactly `tail`; every entry is
// compared, byte for byte, nothing trimmed.
bool ListsTail(const ProfileList& entries, std::string_view tail) {
  bool listed = false;
  for (auto entry = EntryAt(entries, 0); entry; entry = EntryAt(entries, NextEntryOffset(entries, *entry))) {
    if (*entry == tail) listed = true;
  }
  return listed;
}

// Reads a list with `read`, a platform read into a given buffer that
// returns its count. A list of AmbiguousCount may have been cut or may fit
// exactly: only then is it read once more into a scratch buffer twice the
// size, whose count tells them apart.
template <typename Read>
void ReadList(ProfileList& list, const Read& read) {
  if (read(std::span<char>(list)) != AmbiguousCount) return;
  std::array<char, RecountCapacity> scratch{};
  const std::size_t recount = read(std::span<char>(scratch));
  SettleFullList(list, scratch, recount);
}

// Reads a list whole with `read`. A list that does not fit comes back cut,
// counted as the buffer's size less two, and so does a whole one of that
// size or one more: the buffer doubles until the count is smaller.
template <typename Read>
bool ReadWholeList(std::string& list, const Read& read) {
  for (std::size_t size = 4096; size <= WholeListLimit; size *= 2) {
    list.assign(size, '\0');
    const std::size_t count = read(std::span<char>(list.data(), list.size()));
    if (count + 2 < size) {
      // The count leaves out only the NUL that closes the list.
      list.resize(count);
      return true;
    }
  }
  list.clear();
  return false;
}

}  // namespace

void DropCutString(ProfileList& list) {
  std::size_t last = list.size();
  for (auto entry = EntryAt(list, 0); entry; entry = EntryAt(list, NextEntryOffset(list, *entry))) {
    last = static_cast<std::size_t>(entry->data() - list.data());
  }
  if (last < list.size()) std::fill(list.begin() + static_cast<std::ptrdiff_t>(last), list.end(), '\0');
}

void SettleFullList(ProfileList& list, std::span<const char> scratch, std::size_t recount) {
  // The strings and their NULs take `recount` bytes, the closing NUL one
  // more. Comparing all of them also catches a list edited between the
  // reads; what is then compared stays what `list` holds.
  const bool fits = recount < list.size() && recount < scratch.size();
  if (fits && std::equal(scratch.begin(), scratch.begin() + static_cast<std::ptrdiff_t>(recount) + 1, list.begin())) {
    return;
  }
  DropCutString(list);
}

void ReadSectionNames(const std::string& catalogPath, ProfileList& names) {
  ReadList(names, [&](std::span<char> buffer) { return ReadSectionNamesInto(catalogPath, buffer); });
}

void ReadSectionEntries(const std::string& catalogPath, const char* sectionName, ProfileList& entries) {
  ReadList(entries,
           [&](std::span<char> buffer) { return ReadSectionEntriesInto(catalogPath, sectionName, buffer); });
}

bool ReadWholeSectionNames(const std::string& catalogPath, std::string& names) {
  return ReadWholeList(names, [&](std::span<char> buffer) { return ReadSectionNamesInto(catalogPath, buffer); });
}

bool ReadWholeSectionEntries(const std::string& catalogPath, const char* sectionName, std::string& entries) {
  return ReadWholeList(
      entries, [&](std::span<char> buffer) { return ReadSectionEntriesInto(catalogPath, sectionName, buffer); });
}

std::optional<std::string> FindImage(const std::string& catalogPath, const char* signOnTail) {
  const std::string_view tail = signOnTail != nullptr ? signOnTail : "";
  // Each list is cleared before its read, so a read that delivers nothing
  // leaves an empty list rather than the previous section's entries.
  ProfileList names{};
  ReadSectionNames(catalogPath, names);
  ProfileList entries;
  std::optional<std::string_view> match;
  for (auto name = EntryAt(names, 0); name; name = EntryAt(names, NextEntryOffset(names, *name))) {
    entries.fill('\0');
    // EntryAt found the NUL that ends the name inside the buffer, so its
    // data is a NUL-terminated text the platform can take as it is.
    ReadSectionEntries(catalogPath, name->data(), entries);
    // Later sections win: a match replaces an earlier one.
    if (ListsTail(entries, tail)) match = name;
  }
  // The name goes out whole: a cut name could name another image.
  if (!match) return std::nullopt;
  return std::string(*match);
}
