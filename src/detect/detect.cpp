#include "detect/detect.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

#include "common/multi_string.h"

namespace {

constexpr std::string_view ClassEntry = "PCI\\CC_0604";
constexpr std::string_view VendorText = "VEN_10DE";
constexpr std::size_t VendorDistance = 23;
constexpr std::string_view HardwareIdDelimiters = "&,_";
constexpr std::string_view DeviceMarker = "DEV";
constexpr std::string_view DeviceIdDelimiter = "&";
constexpr std::size_t CopyWidth = 4;

// In the documented compatible-ID layout of a class-0604 device the entry
// two places before "PCI\CC_0604" is "PCI\VEN_vvvv"; with the 13-byte
// "PCI\CC_0604pp" between them its vendor part and NUL lie 23 to 15 bytes
// before the class entry.
bool PassesVendorTest(std::span<const char> list, std::string_view entry) {
  const std::size_t offset = static_cast<std::size_t>(entry.data() - list.data());
  if (offset < VendorDistance) return false;
  const char* vendor = list.data() + offset - VendorDistance;
  return std::string_view(vendor, VendorText.size()) == VendorText &&
         vendor[VendorText.size()] == '\0';
}

// One tokenising step on the shared cursor `rest`: skips delimiters, takes
// the token up to the next delimiter, and moves past the token and the one
// delimiter that ended it. Runs of delimiters never yield an empty token.
std::optional<std::string_view> NextToken(std::string_view& rest, std::string_view delimiters) {
  const std::size_t start = rest.find_first_not_of(delimiters);
  if (start == std::string_view::npos) {
    rest = rest.substr(rest.size());
    return std::nullopt;
  }
  rest.remove_prefix(start);
  const std::size_t end = rest.find_first_of(delimiters);
  const std::string_view token = rest.substr(0, end);
  rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  return token;
}

// The token is a view into the caller's buffer and may sit in its last
// bytes, so only the token's own characters are copied; a short token gets
// its NUL from here instead of from the bytes that follow it.
void CopyDeviceId(std::string_view token, DeviceIdHolder& holder) {
  const std::size_t count = std::min(token.size(), CopyWidth);
  std::memcpy(holder.data(), token.data(), count);
  if (count < CopyWidth) holder[count] = '\0';
}

// What a scan keeps from its start to its end: one holder, and one buffer
// for each ID list, reused for every device.
struct ScanState {
  DeviceIdHolder Holder{};
  std::array<char, ListCapacity> CompatibleIds{};
  std::array<char, ListCapacity> HardwareIds{};
};

// Runs the hardware-ID analysis once for every qualifying compatible-ID
// entry of the device in `element`. Returns whether any analysis left the
// bridge's prefix in the holder.
bool ScanDevice(const DeviceList& list, DeviceElement& element, ScanState& state) {
  bool found = false;
  ReadDeviceIdList(list, element, DeviceIdKind::Compatible, state.CompatibleIds);
  // The walk makes no platform call, so counting first and then analysing
  // once per qualifying entry gives the same calls in the same order.
  for (int entries = CountBridgeEntries(state.CompatibleIds); entries > 0; --entries) {
    ReadDeviceIdList(list, element, DeviceIdKind::Hardware, state.HardwareIds);
    TakeDeviceId(state.HardwareIds, state.Holder);
    if (HasBridgePrefix(state.Holder)) found = true;
  }
  return found;
}

}  // namespace

int CountBridgeEntries(std::span<const char> compatibleIds) {
  int count = 0;
  std::optional<std::string_view> entry = EntryAt(compatibleIds, 0);
  while (entry) {
    // Stepping before testing leaves the first entry untested; it has no 23
    // bytes before it anyway.
    entry = EntryAt(compatibleIds, NextEntryOffset(compatibleIds, *entry));
    if (entry && *entry == ClassEntry && PassesVendorTest(compatibleIds, *entry)) ++count;
  }
  return count;
}

void TakeDeviceId(std::span<const char> hardwareIds, DeviceIdHolder& holder) {
  // Only the first string counts; one the buffer does not end is no string.
  const std::optional<std::string_view> first = EntryAt(hardwareIds, 0);
  if (!first) return;
  std::string_view cursor = *first;
  // The first token, "PCI\VEN" in the documented layout, is never compared.
  if (!NextToken(cursor, HardwareIdDelimiters)) return;
  while (const std::optional<std::string_view> token = NextToken(cursor, HardwareIdDelimiters)) {
    if (*token != DeviceMarker) continue;
    // '_' and ',' belong to the device ID; only '&' ends it.
    if (const std::optional<std::string_view> id = NextToken(cursor, DeviceIdDelimiter)) {
      CopyDeviceId(*id, holder);
    }
  }
}

bool HasBridgePrefix(const DeviceIdHolder& holder) {
  return holder[0] == '0' && holder[1] == '5' && holder[2] == 'B';
}

void ReadDeviceIdList(const DeviceList& list, DeviceElement& element, DeviceIdKind kind,
                      std::span<char> buffer) {
  std::fill(buffer.begin(), buffer.end(), '\0');
  FetchDeviceIdList(list, element, kind, buffer);
}

BridgeScan DetectBridge() {
  // The holder is cleared once, before the list is asked for, and kept over
  // all devices: an analysis without a copy can only repeat the verdict of
  // the last copy.
  ScanState state;
  BridgeScan scan;
  DeviceList list;
  if (!OpenDeviceList(list)) return scan;
  scan.DeviceListObtained = true;

  DeviceElement element;
  PrepareDeviceElement(element);
  // Every device is walked even after the bridge is found.
  for (std::uint32_t index = 0; EnumerateDevice(list, index, element); ++index) {
    if (ScanDevice(list, element, state)) scan.BridgeFound = true;
  }
  CloseDeviceList(list);
  return scan;
}
