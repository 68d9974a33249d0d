#include "restart/restart.h"

#include <windows.h>

static_assert(TokenAdjustAndQuery == (TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY));
static_assert(PrivilegeEnabled == SE_PRIVILEGE_ENABLED);
static_assert(ForcedRestart == (EWX_REBOOT | EWX_FORCE));

bool OpenOwnProcessToken(std::uint32_t access, ProcessToken& token) {
  HANDLE handle = nullptr;
  // The process handle is a pseudo handle and needs no closing.
  if (!OpenProcessToken(GetCurrentProcess(), access, &handle)) return false;
  token.Native = handle;
  return true;
}

bool LookupPrivilege(const char* name, PrivilegeId& id) {
  LUID luid = {};
  if (!LookupPrivilegeValueA(nullptr, name, &luid)) return false;
  id.LowPart = luid.LowPart;
  id.HighPart = luid.HighPart;
  return true;
}

bool AdjustTokenPrivilege(const ProcessToken& token, const PrivilegeRecord& record) {
  // TOKEN_PRIVILEGES has room for exactly one entry.
  if (record.Count != 1) return false;
  TOKEN_PRIVILEGES privileges = {};
  privileges.PrivilegeCount = record.Count;
  privileges.Privileges[0].Luid.LowPart = record.Id.LowPart;
  privileges.Privileges[0].Luid.HighPart = record.Id.HighPart;
  privileges.Privileges[0].Attributes = record.Attributes;
  return AdjustTokenPrivileges(token.Native, FALSE, &privileges, 0, nullptr, nullptr) != FALSE;
}

bool CloseToken(ProcessToken& token) {
  const bool closed = CloseHandle(token.Native) != FALSE;
  token.Native = nullptr;
  return closed;
}

bool RequestRestart(std::uint32_t flags, std::uint32_t reason) {
  return ExitWindowsEx(flags, reason) != FALSE;
}
