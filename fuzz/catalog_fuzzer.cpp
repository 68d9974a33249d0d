// The catalogue walk on arbitrary section names and entries, through the
// catalogue stand-in (which, like the platform, writes no more than the
// 260 bytes of a list).
//
// Input: one byte, the tail's length (% 21), then the tail (a NUL in it ends
// it, as in the C text the walk is given); two bytes, the names list's
// length (% 600), then its bytes. Then, for each name the walk will reach,
// in order: two bytes, its entries' length (% 600; 0x8000 set means the
// section is not there and delivers nothing), then the entries' bytes.
//
// Checked against a plain reading of the walk: the image is the last
// section, in list order, with an entry exactly equal to a non-empty tail,
// and so one whole section name of those the buffer holds; each reachable
// name's entries are asked for once, in list order, and nothing else. And
// DropCutString on every list: it ends before its last string, and the
// strings before it stay.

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
  catalog.Names = input.Bytes(Length(input) % 600);
  const std::vector<std::string> names = Walk(catalog.Names);
  for (const std::string& name : names) {
    const std::size_t length = Length(input);
    const std::string entries = input.Bytes(length % 600);
    // A name listed twice is one section: the first bytes given stand.
    if (!(length & 0x8000)) catalog.Sections.emplace(name, entries);
  }

  std::optional<std::string> expected;
  std::vector<std::string> calls{"ReadSectionNames(" + Path + ")"};
  for (const std::string& name : names) {
    calls.push_back("ReadSectionEntries(" + Path + ", " + name + ")");
    const auto section = catalog.Sections.find(name);
    if (section == catalog.Sections.end() || tail.empty()) continue;
    for (const std::string& entry : Walk(section->second)) {
      if (entry == tail) expected = name;
    }
  }

  CheckDropCut(catalog.Names);
  for (const auto& section : catalog.Sections) CheckDropCut(section.second);

  const std::optional<std::string> image = FindImage(Path, tail.c_str());
  Require(image == expected, "the image differs from the last section listing the tail");
  Require(StandInCalls() == calls, "the lists asked for differ from one read per reachable name");
  return 0;
}
