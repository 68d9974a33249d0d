#pragma once

// Knobs of the host stand-in for the device-list operations: the devices the
// platform would list, each with its two ID lists exactly as delivered.

#include <array>
#include <vector>

#include "common/multi_string.h"

/// One device of the stand-in's device list.
struct StandInDevice {
  std::array<char, ListCapacity> CompatibleIds{};  ///< delivered for DeviceIdKind::Compatible
  std::array<char, ListCapacity> HardwareIds{};    ///< delivered for DeviceIdKind::Hardware
  // A read that fails delivers nothing and leaves the buffer as it was.
  bool CompatibleReadFails = false;  ///< the compatible-ID read fails
  bool HardwareReadFails = false;    ///< the hardware-ID read fails
};

/// What the stand-in's platform holds.
struct DeviceSetup {
  bool ListAvailable = true;          ///< false: OpenDeviceList fails (no device list)
  std::vector<StandInDevice> Devices; ///< enumerated in this order
};

/// The stand-in's settings; emptied (one available list, no devices) by
/// ResetStandIns().
DeviceSetup& StandInDevices();
