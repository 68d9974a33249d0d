// The catalogue walk on arbitrary section names and entries, through the
// catalogue stand-in, which delivers each list to the 260-byte reads as the
// platform does: whole, counted by its bytes, when it fits with its closing
// NUL, else cut to 258 bytes; and a list of 258 bytes or more counted as 258
// either way.
//
// Input: one byte, the tail's length (% 21), then the tail (a NUL in it ends
// it, as in the C text the walk is given); two bytes, the names list's
// length (% 600), then its bytes. Then, for each name the walk will reach,
// in order: two bytes, its entries' length (% 600; 0x8000 set means the
// section is not there and delivers nothing), then the entries' bytes. A
// list's bytes are split at their NULs into its strings, the empty ones
// left out, as the catalogue holds them.
//
// Checked against a plain reading of the walk: the image is the last
// section, in list order, with an entry exactly equal to a non-empty tail,
// of those the updater compares: every string of a list whose strings,
// their NULs and the closing NUL fit in the 260 bytes, else those in its
// first 258 bytes but the last of them, which may be cut. Each compared
// name's entries are asked for once, in list order, and a list read a
// second time, into 520 bytes, when it came back counted as 258; nothing
// else. And DropCutString on every list: it ends before its last string,
// and the strings before it stay.

#include <algorithm>
#include <map>
#include <optional>

#include "common/standin.h"
#include "fuzz_support.h"
#include "ident/catalog.h"
#include "ident/catalog_standin.h"

namespace {

const std::string Path = "Q:\\kit\\setup.ini";

// The strings a list holds as the rules walk it: each ended by a NUL inside
// the 260 bytes, up to the first empty or unended one.
std::vector<std::string> Walk(std::string_view delivered) {
  const std::vector<char> list = ExactBuffer(delivered, ListCapacity);
  std::vector<std::string> strings;
  std::size_t start = 0;
  while (start < list.size()) {
    std::size_t end = start;
    while (end < list.size() && list[end] != '\0') ++end;
    if (end == list.size() || end == start) break;
    strings.emplace_back(&list[start], end - start);
    start = end + 1;
  }
  return strings;
}

// DropCutString, for a list the platform says it cut: the list ends before
// its last string, and the bytes before that string stay as they were.
void CheckDropCut(const std::string& delivered) {
  ProfileList list{};
  std::copy_n(delivered.begin(), std::min(delivered.size(), list.size()), list.begin());
  const ProfileList before = list;
  std::vector<std::string> strings = Walk(std::string_view(before.data(), before.size()));
  DropCutString(list);
  if (!strings.empty()) strings.pop_back();
  Require(Walk(std::string_view(list.data(), list.size())) == strings,
          "DropCutString did not end the list before its last string");
  std::size_t kept = 0;
  for (const std::string& string : strings) kept += string.size() + 1;
  Require(std::equal(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(kept), before.begin()),
          "DropCutString changed a string it keeps");
}

// A list as the catalogue holds it: the strings of `bytes`, split at its
// NULs, the empty ones left out, each ended by its NUL.
std::string AsList(std::string_view bytes) {
  std::string list;
  for (std::size_t start = 0; start < bytes.size();) {
    const std::size_t end = std::min(bytes.find('\0', start), bytes.size());
    if (end > start) list.append(bytes.substr(start, end - start)) += '\0';
    start = end + 1;
  }
  return list;
}

// The strings the updater compares of `list`: all of them when they, their
// NULs and the closing NUL fit in the 260 bytes; else those whose bytes lie
// in the first 258, the last of them cut or not, less that last one.
std::vector<std::string> Compared(const std::string& list) {
  if (list.size() < ListCapacity) return Walk(list);
  std::vector<std::string> strings = Walk(list.substr(0, ListCapacity - 2));
  if (!strings.empty()) strings.pop_back();
  return strings;
}

std::size_t Length(FuzzInput& input) {
  return input.Byte() | (std::size_t{input.Byte()} << 8);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput input{data, size};
  std::string tail = input.Bytes(input.Byte() % 21);
  tail = tail.substr(0, tail.find('\0'));

  ResetStandIns();
  CatalogSettings& catalog = Catalog();
  const std::string namesBytes = input.Bytes(Length(input) % 600);
  catalog.Names = AsList(namesBytes);
  const std::vector<std::string> names = Compared(catalog.Names);
  for (const std::string& name : names) {
    const std::size_t length = Length(input);
    const std::string entries = AsList(input.Bytes(length % 600));
    // A name listed twice is one section: the first bytes given stand.
    if (!(length & 0x8000)) catalog.Sections.emplace(name, entries);
  }

  std::optional<std::string> expected;
  std::vector<std::string> calls;
  const auto reads = [&](const std::string& what, const std::string& list) {
    calls.push_back(what + "260)");
    if (list.size() >= AmbiguousCount) calls.push_back(what + "520)");
  };
  reads("ReadSectionNamesInto(" + Path + ", ", catalog.Names);
  for (const std::string& name : names) {
    const auto section = catalog.Sections.find(name);
    if (section == catalog.Sections.end()) {
      calls.push_back("ReadSectionEntriesInto(" + Path + ", " + name + ", 260)");
      continue;
    }
    reads("ReadSectionEntriesInto(" + Path + ", " + name + ", ", section->second);
    if (tail.empty()) continue;
    for (const std::string& entry : Compared(section->second)) {
      if (entry == tail) expected = name;
    }
  }

  CheckDropCut(namesBytes);
  for (const auto& section : catalog.Sections) CheckDropCut(section.second);

  const std::optional<std::string> image = FindImage(Path, tail.c_str());
  Require(image == expected, "the image differs from the last section listing the tail");
  Require(StandInCalls() == calls, "the lists asked for differ from one read per compared name");
  return 0;
}
