#pragma once

// The image catalogue, setup.ini: sections named after images, whose lines
// are the sign-on tails each image is chosen for.

#include <array>
#include <optional>
#include <span>
#include <string>

#include "common/multi_string.h"

/// One list the platform reads from the catalogue: NUL-terminated strings
/// closed by an empty string, in at most ListCapacity bytes.
using ProfileList = std::array<char, ListCapacity>;

/// Returns the name of the last section of the catalogue at `catalogPath`
/// that holds a line equal to `signOnTail`, or none. The name is returned in
/// full, whatever its length; an empty or null tail matches nothing.
std::optional<std::string> FindImage(const std::string& catalogPath, const char* signOnTail);

/// Ends `list` before its last string. Returns nothing. For a list that the
/// platform said did not fit: it cuts the last string to fit and still ends
/// it with a NUL, and a cut line or name could match where the whole one
/// does not.
void DropCutString(ProfileList& list);

/// The count the platform's list reads return both for a list that did not
/// fit (its last string cut) and for a whole one whose strings and NULs
/// take this many bytes or one more: the buffer's size less two.
inline constexpr std::size_t AmbiguousCount = ListCapacity - 2;

/// Size of the scratch buffer a list that came back with AmbiguousCount is
/// read into once more, to tell the two apart.
inline constexpr std::size_t RecountCapacity = 2 * ListCapacity;

/// Settles `list`, whose read returned AmbiguousCount, by a second read of
/// the same list into `scratch`, which returned `recount`. Returns nothing.
/// The list is kept whole only when `recount` shows that the strings, their
/// NULs and the closing NUL fit in `list`, and `list` holds those very
/// bytes; otherwise (a list that was cut, or one that changed between the
/// reads) its last string is dropped.
void SettleFullList(ProfileList& list, std::span<const char> scratch, std::size_t recount);

/// Fills `names`, which arrives cleared, with the section names of the
/// catalogue at `catalogPath` that lie whole in it, writing no more than its
/// size; leaves it empty when there is nothing to deliver.
void ReadSectionNames(const std::string& catalogPath, ProfileList& names);

/// Fills `entries`, which arrives cleared, with the lines of the section
/// named `sectionName` in the catalogue at `catalogPath` that lie whole in
/// it, writing no more than its size; leaves it empty when there is nothing
/// to deliver.
void ReadSectionEntries(const std::string& catalogPath, const char* sectionName,
                        ProfileList& entries);

/// Most bytes of strings and NULs a list read whole may take; a longer one
/// is not read.
inline constexpr std::size_t WholeListLimit = 16 * 1024 * 1024;

/// Fills `names` with every section name of the catalogue at `catalogPath`,
/// each with its NUL, however long the list: what the kit checker compares
/// with what the updater's lists of ListCapacity bytes reach. Empty when
/// there is no catalogue. Returns false, leaving it empty, when the list
/// does not fit in WholeListLimit bytes.
bool ReadWholeSectionNames(const std::string& catalogPath, std::string& names);

/// Fills `entries` with every line of the section named `sectionName` of
/// the catalogue at `catalogPath` as the platform delivers it, each with
/// its NUL, however long the list; empty when there is no such section.
/// Returns false, leaving it empty, when it does not fit in WholeListLimit
/// bytes.
bool ReadWholeSectionEntries(const std::string& catalogPath, const char* sectionName, std::string& entries);

/// Reads the section names of the catalogue at `catalogPath` into `buffer`,
/// as many as fit, the list closed by an empty string. Returns the count
/// the platform gives: the bytes of the strings and their NULs, but never
/// more than the buffer's size less two, which a list that did not fit
/// also gets, its last string cut to fit. Platform operation.
std::size_t ReadSectionNamesInto(const std::string& catalogPath, std::span<char> buffer);

/// Reads the lines of the section named `sectionName` of the catalogue at
/// `catalogPath` into `buffer` as ReadSectionNamesInto reads the names.
/// Returns the platform's count, as ReadSectionNamesInto does; 0 when there
/// is no such section. Platform operation.
std::size_t ReadSectionEntriesInto(const std::string& catalogPath, const char* sectionName,
                                   std::span<char> buffer);
