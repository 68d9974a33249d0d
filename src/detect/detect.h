#pragma once

// Board detection: whether the board carries the PCI-to-PCI bridge of vendor
// 10DE whose device ID begins with 0, 5, B.
//
// The scan asks the platform for the present PCI devices and, for each, its
// compatible-ID and hardware-ID lists; the analysis of those lists works on
// plain 260-byte buffers and never reads outside them.

#include <array>
#include <cstdint>
#include <span>

/// What the scan of the present PCI devices found.
struct BridgeScan {
  bool DeviceListObtained = false;  ///< false: no device list could be had
  bool BridgeFound = false;         ///< the bridge is present
};

/// Scans every present PCI device to the end. Returns whether the device list
/// was obtained and whether the bridge was found.
BridgeScan DetectBridge();

// ---- The analysis of the ID lists -----------------------------------------

/// Where the last device-ID token was copied: bytes 0 to 3 take the copy,
/// byte 4 stays zero. One holder serves a whole scan.
using DeviceIdHolder = std::array<char, 5>;

/// Returns the number of entries of the compatible-ID list `compatibleIds`
/// that are "PCI\CC_0604" with "VEN_10DE" and its NUL 23 bytes before them.
/// The first entry is never tested. Reads only the bytes of `compatibleIds`.
int CountBridgeEntries(std::span<const char> compatibleIds);

/// Copies into `holder` the device-ID token that follows each "DEV" token of
/// the first string of the hardware-ID list `hardwareIds`: its first four
/// characters, or all of them and a NUL when it is shorter. Returns nothing;
/// without such a token `holder` keeps what it held. Reads only the bytes of
/// `hardwareIds`, and nothing when its first string is not ended within it.
void TakeDeviceId(std::span<const char> hardwareIds, DeviceIdHolder& holder);

/// Returns whether `holder` begins with the characters '0', '5', 'B'.
bool HasBridgePrefix(const DeviceIdHolder& holder);

// ---- Platform operations (detect_win32.cpp; a stand-in on the host) -------

/// The platform's handle of a set of devices; opaque to the scan.
struct DeviceList {
  void* Native = nullptr;
};

/// The platform's record of one device of a set; opaque to the scan, and
/// large enough for that record in both the 32- and 64-bit layouts.
struct DeviceElement {
  alignas(8) unsigned char Storage[32] = {};
};

/// Which of a device's two ID lists to read.
enum class DeviceIdKind { Compatible, Hardware };

/// Requests the set of present devices of the PCI enumerator, of every setup
/// class. Returns false when the platform can give no set.
bool OpenDeviceList(DeviceList& list);

/// Readies `element` for enumeration by stating its record size. Returns
/// nothing; called once per scan, before the first EnumerateDevice().
void PrepareDeviceElement(DeviceElement& element);

/// Fills `element` with the device at `index` of `list`. Returns false past
/// the last device and on any other error alike.
bool EnumerateDevice(const DeviceList& list, std::uint32_t index, DeviceElement& element);

/// Asks the platform for one ID list of the device in `element` into
/// `buffer`, which the caller has cleared. Returns nothing: a read that
/// fails leaves in `buffer` whatever the platform left there.
void FetchDeviceIdList(const DeviceList& list, DeviceElement& element, DeviceIdKind kind,
                       std::span<char> buffer);

/// Releases `list`. Returns nothing; the outcome is not examined.
void CloseDeviceList(DeviceList& list);

// ---- The scan's read of an ID list ----------------------------------------

/// Clears `buffer` and reads one ID list of the device in `element` into it
/// with FetchDeviceIdList(), so a read that delivers nothing leaves an empty
/// list. Returns nothing.
void ReadDeviceIdList(const DeviceList& list, DeviceElement& element, DeviceIdKind kind,
                      std::span<char> buffer);
