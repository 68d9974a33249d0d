// A stand-in for a DLL that someone planted in the kit folder under the name
// of a system DLL, setupapi.dll, for the end-to-end tests. When a process
// loads it, it appends its own path to the file named by PLANTED_DLL_RECORD;
// its SetupDi calls give no device list, so a program that took it would
// also end with exit code 1.

#include <windows.h>

#include <cstdlib>

namespace {

void Record(HINSTANCE self) {
  const char* record = std::getenv("PLANTED_DLL_RECORD");
  if (record == nullptr) return;
  char path[MAX_PATH + 2] = {};
  const DWORD length = GetModuleFileNameA(self, path, MAX_PATH);
  path[length] = '\n';
  const HANDLE file = CreateFileA(record, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, path, length + 1, &written, nullptr);
  CloseHandle(file);
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) Record(self);
  return TRUE;
}

extern "C" __declspec(dllexport) HANDLE WINAPI SetupDiGetClassDevsA(const GUID*, const char*, HWND, DWORD) {
  return INVALID_HANDLE_VALUE;
}

extern "C" __declspec(dllexport) BOOL WINAPI SetupDiEnumDeviceInfo(HANDLE, DWORD, void*) { return FALSE; }

extern "C" __declspec(dllexport) BOOL WINAPI SetupDiGetDeviceRegistryPropertyA(HANDLE, void*, DWORD, DWORD*,
                                                                                BYTE*, DWORD, DWORD*) {
  return FALSE;
}

extern "C" __declspec(dllexport) BOOL WINAPI SetupDiDestroyDeviceInfoList(HANDLE) { return TRUE; }
