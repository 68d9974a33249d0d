#!/usr/bin/env bash
# Stripped sizes of the two finished programs against the 256 KiB each may
# take. Each is stripped again on a copy, so the figure holds whatever the
# build left in it. Fails when a program is missing or over the limit.
# Usage: bench/program_size.sh   (after tools/build.sh x64 x86)
set -euo pipefail
cd "$(dirname "$0")/.."

limit=$((256 * 1024))
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

failed=0
echo "Program size: stripped (strip --strip-all on a copy); limit 256 KiB each."
for arch in x64 x86; do
  strip=x86_64-w64-mingw32-strip
  [[ $arch == x86 ]] && strip=i686-w64-mingw32-strip
  program=dist/$arch/vbios-update.exe
  if [[ ! -f $program ]]; then
    echo "  $program is missing: build it first (tools/build.sh $arch)"
    failed=1
    continue
  fi
  cp "$program" "$scratch/$arch.exe"
  "$strip" --strip-all "$scratch/$arch.exe"
  size=$(stat -c %s "$scratch/$arch.exe")
  verdict="met"
  if ((size > limit)); then verdict="NOT MET"; failed=1; fi
  awk -v p="$program" -v s="$size" -v l="$limit" -v v="$verdict" 'BEGIN {
    printf "  %-28s %7d bytes = %5.1f KiB, %3.0f%% of the limit: %s\n", p, s, s / 1024, 100 * s / l, v }'
done
exit $failed
