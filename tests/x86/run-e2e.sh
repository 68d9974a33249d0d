#!/usr/bin/env bash
# Runs test_x86.py, with the harness of tests/e2e/, on the x86 programs in
# the i386 machine that vm.sh made in CACHE, and fails when a case fails or
# the machine gives no verdict.
# SEALED-UPDATER is the sealed x86 build, SEAL-KEY the private half of the
# key it was built with: the sealed kit is signed here, the machine has no
# openssl.
# Usage: run-e2e.sh CACHE UPDATER KIT-CHECKER FLASHER SEALED-UPDATER SEAL-KEY [SECONDS]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
usage="usage: run-e2e.sh CACHE UPDATER KIT-CHECKER FLASHER SEALED-UPDATER SEAL-KEY [SECONDS]"
[[ $# == 6 || $# == 7 ]] || { echo "$usage" >&2; exit 2; }
cache=$1 seconds=${7:-900}
for program in "$2" "$3" "$4" "$5" "$6"; do
  [[ -f $program ]] || { echo "run-e2e.sh: $program is missing: build the x86 programs first" >&2; exit 1; }
done

job=$(mktemp -d)
trap 'rm -rf "$job"' EXIT
mkdir -p "$job/in/tests" "$job/in/x86"
cp "$here/../e2e/harness.py" "$here/test_x86.py" "$job/in/tests/"
cp "$2" "$job/in/x86/vbios-update.exe"
cp "$3" "$job/in/x86/vbios-kit-check.exe"
cp "$4" "$job/in/x86/nvflash.exe"
cp "$5" "$job/in/x86/vbios-update-sealed.exe"
python3 "$here/seal_kit.py" "$job/in/sealed" "$4" "$6"
# Built beside the stand-in: keeps the desktop in use for the whole run
# (the harness starts it with every suite).
cp "$(dirname "$4")/answer-box.exe" "$job/in/x86/answer-box.exe"
# Runs the updater on a window station nobody can see, as a deployment tool.
cp "$(dirname "$4")/hidden-station.exe" "$job/in/x86/hidden-station.exe"
# The planted DLL, as a library on the user's PATH that nobody sealed.
cp "$(dirname "$4")/planted/setupapi.dll" "$job/in/x86/helper2.dll"
cat > "$job/in/run.sh" <<'EOF'
export VBIOS_EXE=/job/x86/vbios-update.exe VBIOS_KITCHECK=/job/x86/vbios-kit-check.exe
export VBIOS_SEALED_EXE=/job/x86/vbios-update-sealed.exe VBIOS_SEALED_KIT=/job/sealed
# The machine's own prefix (WINEPREFIX there), made with the machine.
export VBIOS_FLASHER=/job/x86/nvflash.exe VBIOS_WINEPREFIX=$WINEPREFIX
cd /job/tests
python3 -m unittest -v test_x86
EOF

started=$SECONDS
"$here/vm.sh" run "$cache" "$job/in" "$job/out" "$seconds" || true
cat "$job/out/run.log" 2>/dev/null || true
status=$(cat "$job/out/status" 2>/dev/null || true)
echo "run-e2e.sh: the machine ran for $((SECONDS - started)) s"
if [[ $status != 0 ]]; then
  echo "run-e2e.sh: no passing verdict from the machine (status '${status:-none}'); its console ends:" >&2
  tail -n 30 "$job/out/console.log" >&2 2>/dev/null || true
  exit 1
fi
