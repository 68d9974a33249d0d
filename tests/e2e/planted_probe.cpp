// The control of the planted-DLL test: a program that imports SetupAPI at
// load time, as the updater once did, and so takes setupapi.dll from its own
// folder when one lies there. It shows that the test's setting would catch
// a program that is not protected. Exit code 0 with a device list, 1 without.

#include <windows.h>
#include <setupapi.h>

int main() {
  const HDEVINFO set = SetupDiGetClassDevsA(nullptr, "PCI", nullptr, DIGCF_PRESENT | DIGCF_ALLCLASSES);
  if (set == INVALID_HANDLE_VALUE) return 1;
  SetupDiDestroyDeviceInfoList(set);
  return 0;
}
