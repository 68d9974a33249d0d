#include "app/one_pass.h"

#include <windows.h>

namespace {
// The guards this pass holds. Never closed: the process's end releases
// them, whichever way it ends.
HANDLE heldCatalog = nullptr;
HANDLE heldMutex = nullptr;

HANDLE OpenCatalog(const std::string& catalogPath, DWORD access, CatalogueWriters writers) {
  // Readers, and unless the kit is sealed editors that write the file in
  // place, share it with us: a sealed catalogue is hashed once, and the
  // lookup must read the bytes that were hashed. Delete is not shared: a
  // catalogue renamed away, replaced or deleted would leave the lock on a
  // file that no longer stands at its path, and a second pass would lock
  // and read the new one.
  const DWORD share = writers == CatalogueWriters::Shared ? FILE_SHARE_READ | FILE_SHARE_WRITE : FILE_SHARE_READ;
  return CreateFileA(catalogPath.c_str(), access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

GuardOutcome GuardKitFolder(const std::string& catalogPath, CatalogueWriters writers, void*& held) {
  held = nullptr;
  // A lock taken on a handle open for writing reaches every machine that
  // shares the folder; one on a read-only handle may not (Wine's servers
  // keep it to themselves). Nothing is ever written: write access only
  // carries the lock. A write-protected medium (a stick, a CD, a read-only
  // share) refuses it, and the lock is taken on a read-only handle there.
  HANDLE catalog = OpenCatalog(catalogPath, GENERIC_READ | GENERIC_WRITE, writers);
  if (catalog == INVALID_HANDLE_VALUE) catalog = OpenCatalog(catalogPath, GENERIC_READ, writers);
  if (catalog == INVALID_HANDLE_VALUE) return FolderGuardOutcome(false, false, GetLastError());
  // The lock byte lies far past the catalogue's bytes, which stay unlocked.
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(FolderLockOffset);
  at.OffsetHigh = static_cast<DWORD>(FolderLockOffset >> 32);
  const bool locked = LockFileEx(catalog, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at);
  const DWORD error = locked ? ERROR_SUCCESS : GetLastError();
  const GuardOutcome outcome = FolderGuardOutcome(true, locked, error);
  // Without a lock (a medium that has none) the catalogue is still held, so
  // that it can't be swapped under the lookup.
  if (outcome == GuardOutcome::Busy) {
    CloseHandle(catalog);
  } else {
    heldCatalog = catalog;
    held = catalog;
  }
  return outcome;
}

GuardOutcome GuardMachine() {
  // Only an existing mutex is documented to set the error; a new one may
  // leave whatever an earlier call left.
  SetLastError(ERROR_SUCCESS);
  heldMutex = CreateMutexA(nullptr, FALSE, MachineGuardName);
  // Read at once: the next call may change it. A handle to a mutex that
  // existed already is held too; it ends with the process.
  const DWORD error = GetLastError();
  return MachineGuardOutcome(heldMutex != nullptr, error);
}
