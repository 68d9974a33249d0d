#!/usr/bin/env bash
# Checks that each finished program, both builds, carries its manifest and
# its version information, and that it imports at load time only DLLs that
# Windows always takes from its system folder (its known DLLs), so that none
# is looked for in the kit folder before the program runs.
# Usage: check_resources.sh <project version> <dist folder>
set -euo pipefail

version=$1
dist=$2
failed=0
fail() { echo "FAIL $*"; failed=1; }

# The Windows versions the manifest must name: 7, 8, 8.1, 10 and 11.
supported_os=(35138b9a-5d96-4fbd-8e2d-a2440225f93a 4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38
              1f676c76-80e1-4239-95bb-83d0f6d0da78 8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a)
known_dlls='^(KERNEL32|USER32|ADVAPI32|msvcrt)\.dll$'

# check <arch> <program> <execution level> <subsystem>
check() {
  local tools=x86_64-w64-mingw32 exe="$dist/$1/$2.exe"
  [[ $1 == x86 ]] && tools=i686-w64-mingw32
  local rc headers
  # windres reads the resources back out of the finished program as .rc text.
  if ! rc=$("$tools-windres" -J coff -O rc -i "$exe" 2>&1); then fail "$exe: no resources: $rc"; return; fi
  has() { grep -qF -- "$1" <<<"$rc" || fail "$exe: lacks $2"; }
  has '1 24 /* RT_MANIFEST */' "a manifest"
  has "<requestedExecutionLevel level=\"\"$3\"\"" "the execution level $3"
  has 'name=""Microsoft.Windows.Common-Controls""' "the common-controls dependency"
  has 'version=""6.0.0.0""' "common-controls version 6"
  for os in "${supported_os[@]}"; do has "<supportedOS Id=\"\"{$os}\"\"/>" "supportedOS $os"; done
  has '<dpiAware ' "DPI awareness"
  has '1 VERSIONINFO' "version information"
  has " FILEVERSION ${version//./, }, 0" "FILEVERSION $version"
  has "VALUE \"FileVersion\", \"$version\"" "FileVersion $version"
  has "VALUE \"ProductVersion\", \"$version\"" "ProductVersion $version"
  has 'VALUE "ProductName", "vbios-update"' "the product name"
  has 'VALUE "FileDescription", "Video BIOS ' "a file description"
  has "VALUE \"OriginalFilename\", \"$2.exe\"" "its file name"

  headers=$("$tools-objdump" -p "$exe")
  grep -qE "^Subsystem[[:space:]]+0000000$4[[:space:]]" <<<"$headers" || fail "$exe: not of subsystem $4"
  local dlls
  dlls=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers" | sort -u)
  while read -r dll; do
    grep -qiE "$known_dlls" <<<"$dll" || fail "$exe imports $dll, which Windows may take from the kit folder"
  done <<<"$dlls"
  echo "$exe: manifest ($3), version $version; imports: $(echo $dlls)"
}

for arch in x64 x86; do
  check "$arch" vbios-update requireAdministrator 2      # GUI
  check "$arch" vbios-kit-check asInvoker 3              # console
done
exit $failed
