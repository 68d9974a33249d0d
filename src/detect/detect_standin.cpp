/*
 * Plays the platform's device list from the settings in StandInDevices() and logs each call before
 * its outcome is decided, so refused calls appear in the log too. EnumerateDevice() writes the
 * index into the element and FetchDeviceIdList() reads it back to pick the device, so a fetch
 * relies on a successful enumeration before it.
 */
#include "detect/detect_standin.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "common/standin.h"
#include "detect/detect.h"

namespace {

// The stand-in's element: a mark set by PrepareDeviceElement() in byte 0,
// and the index of the enumerated device from byte 4 on.
constexpr unsigned char PreparedMark = 0x5A;
// Only its address is used, as the handle that tells a list opened here from any other.
int openList;

std::uint32_t DeviceIndexOf(const DeviceElement& element) {
  std::uint32_t index;
  std::memcpy(&index, element.Storage + 4, sizeof index);
  return index;
}

}  // namespace

DeviceSetup& StandInDevices() {
  static DeviceSetup setup;
  return setup;
}

[[maybe_unused]] static const bool registered =
    OnStandInReset([] { StandInDevices() = DeviceSetup{}; });

bool OpenDeviceList(DeviceList& list) {
  RecordCall("OpenDeviceList()");
  if (!StandInDevices().ListAvailable) return false;
  list.Native = &openList;
  return true;
}

void PrepareDeviceElement(DeviceElement& element) {
  RecordCall("PrepareDeviceElement()");
  element.Storage[0] = PreparedMark;
}

bool EnumerateDevice(const DeviceList& list, std::uint32_t index, DeviceElement& element) {
  RecordCall("EnumerateDevice(" + std::to_string(index) + ")");
  // Like the platform: an element whose size was never stated is refused.
  if (list.Native != &openList || element.Storage[0] != PreparedMark) return false;
  // An index equal to the device count ends the walk: with three devices, index 3 is refused.
  if (index >= StandInDevices().Devices.size()) return false;
  std::memcpy(element.Storage + 4, &index, sizeof index);
  return true;
}

void FetchDeviceIdList(const DeviceList&, DeviceElement& element, DeviceIdKind kind,
                       std::span<char> buffer) {
  const std::uint32_t index = DeviceIndexOf(element);
  const bool compatible = kind == DeviceIdKind::Compatible;
  RecordCall("FetchDeviceIdList(" + std::to_string(index) + ", " +
             (compatible ? "compatible" : "hardware") + ", " + std::to_string(buffer.size()) + ")");
  // at() throws on an index outside the device list instead of reading past it.
  const StandInDevice& device = StandInDevices().Devices.at(index);
  // Leaves the buffer untouched, so what the scan then sees depends on the caller having cleared
  // it.
  if (compatible ? device.CompatibleReadFails : device.HardwareReadFails) return;
  const auto& ids = compatible ? device.CompatibleIds : device.HardwareIds;
  std::copy_n(ids.begin(), std::min(ids.size(), buffer.size()), buffer.begin());
}

void CloseDeviceList(DeviceList& list) {
  RecordCall(list.Native == &openList ? "CloseDeviceList()" : "CloseDeviceList(unknown)");
  list.Native = nullptr;
}
