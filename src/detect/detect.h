#pragma once

// Board detection: whether the board carries the PCI-to-PCI bridge of vendor
// 10DE whose device ID begins with 0, 5, B.

/// What the scan of the present PCI devices found.
struct BridgeScan {
  bool DeviceListObtained = false;  ///< false: no device list could be had
  bool BridgeFound = false;         ///< the bridge is present
};

/// Scans every present PCI device to the end. Returns whether the device list
/// was obtained and whether the bridge was found.
BridgeScan DetectBridge();
