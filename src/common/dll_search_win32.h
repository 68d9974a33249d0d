#pragma once

// Where the programs may load DLLs from. Windows only.
//
// The programs run, elevated, from a kit folder that others may write. A
// DLL loaded by bare name would be looked for in that folder first, so a
// planted copy of a system DLL would run with our rights. The programs
// import only DLLs that Windows always takes from its system folder (its
// known DLLs); everything loaded later is held to the system folder here.

/// Makes the system folder the only place from which DLLs loaded by name
/// from now on are taken, for this process and the system DLLs it uses.
/// Returns nothing; on a Windows 7 without that setting it at least takes
/// the working directory out of the search.
void RestrictDllSearch();

#include <windows.h>

/// Loads the DLL `name` from the system folder and from nowhere else.
/// Returns its module, or null when it can't be loaded from there.
HMODULE LoadSystemDll(const char* name);

/// Looks up the export `name` of `module` into `function`, typed as the
/// declaration it stands for. Returns whether the module has it.
template <typename Function>
bool FindExport(HMODULE module, const char* name, Function& function) {
  const FARPROC found = GetProcAddress(module, name);
  function = reinterpret_cast<Function>(reinterpret_cast<void (*)()>(found));
  return found != nullptr;
}
