#!/usr/bin/env bash
# Checks that each finished program is a GUI-subsystem executable that imports
# only DLLs Windows always takes from its system folder (SetupAPI and CNG's
# bcrypt.dll are loaded at run time from there), the sealed builds too.
# Usage: check_programs.sh <x64 exe> <x86 exe> [<sealed x64 exe> <sealed x86 exe>]
set -euo pipefail

allowed='^(KERNEL32|USER32|ADVAPI32|msvcrt)\.dll$'
failed=0
check() {
  local objdump=$1 exe=$2
  local headers
  headers=$("$objdump" -p "$exe")
  if ! grep -qE '^Subsystem[[:space:]]+00000002[[:space:]]+\(Windows GUI\)' <<<"$headers"; then
    echo "FAIL $exe: not a GUI-subsystem program"; failed=1
  fi
  local dlls
  dlls=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers" | sort -u)
  while read -r dll; do
    if ! grep -qiE "$allowed" <<<"$dll"; then echo "FAIL $exe imports $dll"; failed=1; fi
  done <<<"$dlls"
  echo "$exe: GUI subsystem; imports: $(echo $dlls)"
}
check x86_64-w64-mingw32-objdump "$1"
check i686-w64-mingw32-objdump "$2"
if [[ $# -ge 4 ]]; then
  check x86_64-w64-mingw32-objdump "$3"
  check i686-w64-mingw32-objdump "$4"
fi
exit $failed
