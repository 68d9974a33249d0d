#pragma once

// MultiString: a fixed-capacity buffer that holds NUL-terminated strings one
// after another, closed by an empty string; the form of the platform's
// REG_MULTI_SZ values and of its profile (INI) lists.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

/// Capacity of every list this program reads from the platform.
inline constexpr std::size_t ListCapacity = 260;

/// Returns the entry that starts at `offset` in `list`, without its NUL, or
/// none where the list ends: at an empty string, at the end of the buffer,
/// or at a string that the buffer does not end with a NUL. Never reads
/// outside `list`.
std::optional<std::string_view> EntryAt(std::span<const char> list, std::size_t offset);

/// Returns the offset of the entry after `entry`, which EntryAt() took from
/// `list`.
std::size_t NextEntryOffset(std::span<const char> list, std::string_view entry);

/// Returns the entries of `list` in order, walked with EntryAt() and
/// NextEntryOffset(): up to the first empty string or the end of the buffer.
std::vector<std::string> ListEntries(std::span<const char> list);
