#include "detect/detect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/standin.h"
#include "detect/detect_standin.h"

namespace {

using Calls = std::vector<std::string>;
using namespace std::string_literals;

// A 260-byte list on the heap, exactly sized so that ASan sees any read past
// either end. `bytes` is its start, NULs included; the rest stays zero.
std::vector<char> Buffer(const std::string& bytes) {
  // This check does not stop the test, so the copy below is bounded as well.
  EXPECT_LE(bytes.size(), ListCapacity);
  std::vector<char> buffer(ListCapacity, '\0');
  std::copy_n(bytes.begin(), std::min(bytes.size(), ListCapacity), buffer.begin());
  return buffer;
}

// The compatible-ID list of a class-0604 device in the documented layout.
std::string BridgeCompatibleIds(const std::string& vendor) {
  // The s suffix keeps the embedded NULs, which a plain literal turned into a string would be cut
  // at. The last three strings decide the vendor test: "VEN_10DE" with its NUL is 9 bytes and
  // "PCI\CC_060400" with its NUL is 14, which puts the vendor text 23 bytes before the class
  // entry.
  return "PCI\\VEN_" + vendor + "&DEV_05BA&REV_A1\0"s + "PCI\\VEN_" + vendor + "&DEV_05BA\0"s +
         "PCI\\VEN_" + vendor + "&CC_060400\0"s + "PCI\\VEN_" + vendor + "&CC_0604\0"s +
         "PCI\\VEN_" + vendor + "\0"s + "PCI\\CC_060400\0PCI\\CC_0604\0"s;
}

// The first hardware ID of a PCI device in the documented layout.
std::string HardwareIds(const std::string& device) {
  return "PCI\\VEN_10DE&DEV_" + device + "&SUBSYS_12345678&REV_A1\0"s;
}

TEST(CountBridgeEntries, TestsTheClassEntryAndTheVendorTwentyThreeBytesBefore) {
  // A filler entry that ends the list's last string exactly at byte 259.
  const std::string tail = "PCI\\VEN_10DE\0PCI\\CC_060400\0PCI\\CC_0604\0"s;
  // The tail is 13 + 14 + 12 = 39 bytes, so 220 filler characters and their NUL bring the list to
  // 260 bytes exactly.
  const std::string filled = std::string(ListCapacity - tail.size() - 1, 'F') + '\0' + tail;
  struct Case {
    const char* name;
    std::string bytes;
    int entries;
  };
  // Most cases shift or alter one part of the 23-byte distance. Dropping the V from "VEN_10DE"
  // leaves 8 + 14 = 22 bytes before the class entry, too few to look back over. In the last case
  // the extra leading F pushes the final NUL out of the 260 bytes, so the class entry is no longer
  // an ended string.
  const Case cases[] = {
      {"documented layout, vendor 10DE", BridgeCompatibleIds("10DE"), 1},
      {"another vendor", BridgeCompatibleIds("1022"), 0},
      {"vendor in lower case", BridgeCompatibleIds("10de"), 0},
      {"no PCI\\CC_0604pp entry",
       "PCI\\VEN_10DE&DEV_05BA\0PCI\\VEN_10DE&CC_0604\0PCI\\VEN_10DE\0PCI\\CC_0604\0"s, 0},
      {"class entry only with pp", "PCI\\VEN_10DE\0PCI\\VEN_10DE\0PCI\\CC_060400\0"s, 0},
      {"class entry not exact", "PCI\\VEN_10DE\0PCI\\VEN_10DE\0PCI\\CC_060400\0pci\\cc_0604\0"s, 0},
      {"first entry is never tested", "PCI\\CC_0604\0PCI\\VEN_10DE\0"s, 0},
      {"class entry exactly 23 bytes in", "VEN_10DE\0PCI\\CC_060400\0PCI\\CC_0604\0"s, 1},
      {"class entry 22 bytes in", "EN_10DE\0PCI\\CC_060400\0PCI\\CC_0604\0"s, 0},
      {"two qualifying entries",
       BridgeCompatibleIds("10DE") + "PCI\\VEN_10DE\0PCI\\CC_060400\0PCI\\CC_0604\0"s, 2},
      {"entries after an empty string are not walked",
       "PCI\\VEN_10DE\0\0PCI\\VEN_10DE\0PCI\\CC_060400\0PCI\\CC_0604\0"s, 0},
      {"all zero", "", 0},
      {"class entry ends at the buffer's last byte", filled, 1},
      {"class entry cut by the buffer's end", "F" + filled.substr(0, filled.size() - 1), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<char> buffer = Buffer(c.bytes);
    EXPECT_EQ(CountBridgeEntries(buffer), c.entries);
  }
}

// The holder as text: its bytes up to the first NUL, at most four.
std::string HolderText(const DeviceIdHolder& holder) {
  // The search stops before byte 4, so a full four-character copy is returned whole without
  // relying on that byte being zero.
  return std::string(holder.data(), std::find(holder.begin(), holder.begin() + 4, '\0'));
}

DeviceIdHolder HolderOf(const std::string& text) {
  // Zeroed first, so a short text leaves NULs behind it and byte 4 starts at zero.
  DeviceIdHolder holder{};
  std::copy_n(text.begin(), std::min<std::size_t>(text.size(), 4), holder.begin());
  return holder;
}

TEST(TakeDeviceId, TakesTheTokenAfterTheLastDevMarkerOfTheFirstString) {
  struct Case {
    const char* name;
    std::string before;  // what the holder held
    std::string bytes;   // the hardware-ID list
    std::string after;   // what the holder holds, up to its NUL
    bool bridge;
  };
  // Each token step consumes just one closing delimiter, which explains the odd results. In
  // "DEV__05BA" the first underscore ends the marker and the second stays with the ID, so "_05BA"
  // is cut to "_05B". After "DEV&&&" only '&' characters remain, so nothing is copied and the
  // holder keeps "1234". In "DEV_DEV&05BA" the second DEV is taken as the ID and is never compared
  // as a marker.
  const Case cases[] = {
      {"documented layout", "", HardwareIds("05BA"), "05BA", true},
      {"other device", "", HardwareIds("1234"), "1234", false},
      {"device ID in lower case", "", HardwareIds("05b1"), "05b1", false},
      {"marker in lower case", "", "PCI\\VEN_10DE&dev_05BA&REV_A1\0"s, "", false},
      {"three-character device ID", "", HardwareIds("05B"), "05B", true},
      {"two-character device ID", "", HardwareIds("05"), "05", false},
      {"underscores after the device ID", "", "PCI\\VEN_10DE&DEV_05BA_X_Y&REV\0"s, "05BA", true},
      {"two underscores before the device ID", "", "PCI\\VEN_10DE&DEV__05BA&REV\0"s, "_05B",
       false},
      {"DEV as the first token is not compared", "", "DEV_05BA&SUBSYS_1\0"s, "", false},
      {"a later DEV after a first-token DEV", "", "DEV_1234&DEV_05BA\0"s, "05BA", true},
      {"the later of two DEV tokens decides", "", "PCI\\VEN_10DE&DEV_05BA&DEV_1234\0"s, "1234",
       false},
      {"the later of two DEV tokens, passing", "", "PCI\\VEN_10DE&DEV_1234&DEV_05BA\0"s, "05BA",
       true},
      {"the device-ID token is never a marker", "", "PCI\\VEN_10DE&DEV_DEV&05BA\0"s, "DEV", false},
      {"DEV ends the first string; later strings unread", "05BA",
       "PCI\\VEN_10DE&DEV\0PCI\\VEN_10DE&DEV_1234\0"s, "05BA", true},
      {"DEV followed only by '&'", "1234", "PCI\\VEN_10DE&DEV&&&\0"s, "1234", false},
      {"no copy keeps an earlier copy", "05BA", "PCI\\VEN_10DE&SUBSYS_1\0"s, "05BA", true},
      {"a short token ends with its NUL", "05BA", HardwareIds("05"), "05", false},
      {"empty list", "05BA", "", "05BA", true},
      {"a single token", "", "PCI\0"s, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<char> buffer = Buffer(c.bytes);
    DeviceIdHolder holder = HolderOf(c.before);
    TakeDeviceId(buffer, holder);
    EXPECT_EQ(HolderText(holder), c.after);
    EXPECT_EQ(HasBridgePrefix(holder), c.bridge);
    // Copies reach bytes 0 to 3 only; byte 4 has to stay zero whatever the token's length.
    EXPECT_EQ(holder[4], '\0');
  }
}

TEST(TakeDeviceId, ReadsNothingPastTheBuffer) {
  // A device-ID token in the buffer's last bytes: copying four bytes from
  // its start would read past the buffer, which ASan reports.
  for (const std::string id : {"0", "05", "05B", "05BA"}) {
    SCOPED_TRACE(id);
    // The '&' after DEV ends the marker, and the NUL ends the first string on the buffer's last
    // byte.
    const std::string last = "DEV&" + id + '\0';
    const std::string bytes =
        "PCI\\VEN_10DE&" + std::string(ListCapacity - 14 - last.size(), 'x') + '&' + last;
    // The 14 covers the 13-character prefix and the '&' after the filler. For the ID "0", last is
    // 6 bytes, so 13 + 240 + 1 + 6 = 260.
    ASSERT_EQ(bytes.size(), ListCapacity);
    const std::vector<char> buffer(bytes.begin(), bytes.end());
    // Old characters in all four places expose a missing NUL: "05" must leave '0', '5', NUL, 'X',
    // which reads as "05" and not "05XX".
    DeviceIdHolder holder = HolderOf("XXXX");
    TakeDeviceId(buffer, holder);
    EXPECT_EQ(HolderText(holder), id);
  }
  // A first string the buffer does not end is no string at all.
  const std::string unended =
      "PCI\\VEN_10DE&" + std::string(ListCapacity - 13 - 8, 'x') + "&DEV&05B";
  ASSERT_EQ(unended.size(), ListCapacity);
  // Copying by iterators leaves out the string's own terminator, so the list really ends on 'B'.
  // Were the unended string accepted, its DEV token would put "05B" in the holder.
  const std::vector<char> buffer(unended.begin(), unended.end());
  DeviceIdHolder holder{};
  TakeDeviceId(buffer, holder);
  EXPECT_EQ(HolderText(holder), "");
}

class DetectBridgeTest : public ::testing::Test {
 protected:
  // The log and the settings outlive a test, so each test starts by clearing what an earlier one
  // left.
  void SetUp() override { ResetStandIns(); }

  static void AddDevice(const std::string& compatibleIds, const std::string& hardwareIds,
                        bool compatibleReadFails = false) {
    // The arrays start zeroed, so the bytes after each copied list read as its end. Both lists
    // have to fit in ListCapacity; the longest one built here is 134 + 39 = 173 bytes.
    StandInDevice device;
    std::copy_n(compatibleIds.begin(), compatibleIds.size(), device.CompatibleIds.begin());
    std::copy_n(hardwareIds.begin(), hardwareIds.size(), device.HardwareIds.begin());
    device.CompatibleReadFails = compatibleReadFails;
    StandInDevices().Devices.push_back(device);
  }
};

TEST_F(DetectBridgeTest, NoDeviceListMakesNoOtherCall) {
  StandInDevices().ListAvailable = false;
  const BridgeScan scan = DetectBridge();
  EXPECT_FALSE(scan.DeviceListObtained);
  EXPECT_FALSE(scan.BridgeFound);
  // No CloseDeviceList() is expected, because there is no list to release.
  EXPECT_EQ(StandInCalls(), Calls{"OpenDeviceList()"});
}

TEST_F(DetectBridgeTest, NoDeviceIsAScanWithoutBridge) {
  const BridgeScan scan = DetectBridge();
  EXPECT_TRUE(scan.DeviceListObtained);
  EXPECT_FALSE(scan.BridgeFound);
  // The end of the list is learned only from a refused index, so even an empty list costs one
  // EnumerateDevice() call. The extra parentheses keep the commas inside the braces from splitting
  // the macro's arguments.
  EXPECT_EQ(StandInCalls(), (Calls{"OpenDeviceList()", "PrepareDeviceElement()",
                                   "EnumerateDevice(0)", "CloseDeviceList()"}));
}

TEST_F(DetectBridgeTest, WalksEveryDeviceAfterTheBridgeAndReleasesTheListOnce) {
  AddDevice("PCI\\VEN_FEED&DEV_1234\0PCI\\CC_0300\0"s, HardwareIds("1234"));
  AddDevice(BridgeCompatibleIds("10DE"), HardwareIds("05BA"));
  AddDevice(BridgeCompatibleIds("10DE") + "PCI\\VEN_10DE\0PCI\\CC_060400\0PCI\\CC_0604\0"s,
            HardwareIds("05B2"));
  const BridgeScan scan = DetectBridge();
  EXPECT_TRUE(scan.DeviceListObtained);
  EXPECT_TRUE(scan.BridgeFound);
  // The hardware list is fetched once per qualifying class entry, not once per device: device 0
  // has none, device 1 has one, and device 2 has two and so is fetched twice. EnumerateDevice(3)
  // is the refused index that ends the walk.
  EXPECT_EQ(StandInCalls(), (Calls{
                                "OpenDeviceList()",
                                "PrepareDeviceElement()",
                                "EnumerateDevice(0)",
                                "FetchDeviceIdList(0, compatible, 260)",
                                "EnumerateDevice(1)",
                                "FetchDeviceIdList(1, compatible, 260)",
                                "FetchDeviceIdList(1, hardware, 260)",
                                "EnumerateDevice(2)",
                                "FetchDeviceIdList(2, compatible, 260)",
                                "FetchDeviceIdList(2, hardware, 260)",
                                "FetchDeviceIdList(2, hardware, 260)",
                                "EnumerateDevice(3)",
                                "CloseDeviceList()",
                            }));
}

TEST_F(DetectBridgeTest, TheVerdictOverSeveralDevices) {
  struct Device {
    std::string compatibleIds, hardwareIds;
    bool compatibleReadFails = false;
  };
  const std::string bridge = BridgeCompatibleIds("10DE");
  const std::string noDeviceId = "PCI\\VEN_10DE&SUBSYS_12345678\0"s;
  struct Case {
    const char* name;
    std::vector<Device> devices;
    bool found;
  };
  // The holder carries over between devices, so a device without a device ID repeats the last
  // verdict: after "1234" it stays false. In the failed-read case the second device has to see a
  // cleared compatible-ID list. With the first device's list still there, its "05BA" would be
  // analysed and the verdict would turn true.
  const Case cases[] = {
      {"one bridge", {{bridge, HardwareIds("05BA")}}, true},
      {"vendor in lower case", {{BridgeCompatibleIds("10de"), HardwareIds("05BA")}}, false},
      {"05B device that is no bridge",
       {{"PCI\\VEN_10DE&DEV_05BA\0PCI\\CC_0300\0"s, HardwareIds("05BA")}},
       false},
      {"bridge, then a qualifying device without device ID",
       {{bridge, HardwareIds("05BA")}, {bridge, noDeviceId}}, true},
      {"other bridge, then a qualifying device without device ID",
       {{bridge, HardwareIds("1234")}, {bridge, noDeviceId}}, false},
      {"a bridge's list is not reused when the next read fails",
       {{bridge, HardwareIds("1234")}, {bridge, HardwareIds("05BA"), true}}, false},
      {"an all-zero compatible-ID list is passed over", {{"", HardwareIds("05BA")}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // SetUp() runs once for the whole test, so without this the devices of earlier cases would be
    // scanned again in later ones.
    ResetStandIns();
    for (const Device& d : c.devices) {
      AddDevice(d.compatibleIds, d.hardwareIds, d.compatibleReadFails);
    }
    EXPECT_EQ(DetectBridge().BridgeFound, c.found);
  }
}

}  // namespace
