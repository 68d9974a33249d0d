#include "detect/detect.h"
#include "common/dll_search_win32.h"

#include <windows.h>
#include <setupapi.h>

#include <new>
#include <string>

namespace {

// The display setup class, {4D36E968-E325-11CE-BFC1-08002BE10318}. With
// DIGCF_ALLCLASSES it does not narrow the set: a bridge is listed whatever
// its setup class.
const GUID DisplayClass = {0x4d36e968, 0xe325, 0x11ce,
                           {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};

static_assert(sizeof(SP_DEVINFO_DATA) <= sizeof(DeviceElement::Storage));
static_assert(alignof(SP_DEVINFO_DATA) <= alignof(DeviceElement));
static_assert(sizeof(void*) != 4 || sizeof(SP_DEVINFO_DATA) == 28, "32-bit record layout");
static_assert(SPDRP_HARDWAREID == 1 && SPDRP_COMPATIBLEIDS == 2);
static_assert((DIGCF_PRESENT | DIGCF_ALLCLASSES) == 6);

SP_DEVINFO_DATA* RecordOf(DeviceElement& element) {
  return std::launder(reinterpret_cast<SP_DEVINFO_DATA*>(element.Storage));
}

// SetupAPI is loaded here, from the system folder, instead of being
// imported: it is not one of the DLLs that Windows always takes from there,
// so as an import it would be looked for first in the program's own folder,
// the kit folder, before WinMain runs.
struct SetupApi {
  decltype(&SetupDiGetClassDevsA) GetClassDevs = nullptr;
  decltype(&SetupDiEnumDeviceInfo) EnumDeviceInfo = nullptr;
  decltype(&SetupDiGetDeviceRegistryPropertyA) GetDeviceRegistryProperty = nullptr;
  decltype(&SetupDiDestroyDeviceInfoList) DestroyDeviceInfoList = nullptr;
};

// Loads SetupAPI once and keeps it for the rest of the process. Returns
// null when it or one of its calls can't be had: then there is no device
// list either.
const SetupApi* LoadSetupApi() {
  static SetupApi api;
  static const bool loaded = [] {
    const HMODULE module = LoadSystemDll("setupapi.dll");
    return module != nullptr && FindExport(module, "SetupDiGetClassDevsA", api.GetClassDevs) &&
           FindExport(module, "SetupDiEnumDeviceInfo", api.EnumDeviceInfo) &&
           FindExport(module, "SetupDiGetDeviceRegistryPropertyA", api.GetDeviceRegistryProperty) &&
           FindExport(module, "SetupDiDestroyDeviceInfoList", api.DestroyDeviceInfoList);
  }();
  return loaded ? &api : nullptr;
}

}  // namespace

bool OpenDeviceList(DeviceList& list) {
  const SetupApi* api = LoadSetupApi();
  if (api == nullptr) return false;
  const HDEVINFO set =
      api->GetClassDevs(&DisplayClass, "PCI", nullptr, DIGCF_PRESENT | DIGCF_ALLCLASSES);
  if (set == INVALID_HANDLE_VALUE) return false;
  list.Native = set;
  return true;
}

void PrepareDeviceElement(DeviceElement& element) {
  SP_DEVINFO_DATA* record = new (element.Storage) SP_DEVINFO_DATA{};
  record->cbSize = sizeof(SP_DEVINFO_DATA);
}

bool EnumerateDevice(const DeviceList& list, std::uint32_t index, DeviceElement& element) {
  // Only called on a list that OpenDeviceList() made, so SetupAPI is loaded.
  return LoadSetupApi()->EnumDeviceInfo(list.Native, index, RecordOf(element)) != FALSE;
}

void FetchDeviceIdList(const DeviceList& list, DeviceElement& element, DeviceIdKind kind,
                       std::span<char> buffer) {
  const DWORD property = kind == DeviceIdKind::Compatible ? SPDRP_COMPATIBLEIDS : SPDRP_HARDWAREID;
  // The value's type is always a multi-string here and is never looked at.
  DWORD type = 0;
  LoadSetupApi()->GetDeviceRegistryProperty(list.Native, RecordOf(element), property, &type,
                                            reinterpret_cast<BYTE*>(buffer.data()),
                                            static_cast<DWORD>(buffer.size()), nullptr);
}

void CloseDeviceList(DeviceList& list) {
  LoadSetupApi()->DestroyDeviceInfoList(list.Native);
  list.Native = nullptr;
}
