#!/usr/bin/env bash
# Configures (once) and builds the three builds: host, x64 and x86.
# Usage: build.sh [host] [x64] [x86]   (all three when none is named)
set -euo pipefail
cd "$(dirname "$0")/.."

builds=("$@")
[[ ${#builds[@]} -gt 0 ]] || builds=(x64 x86 host)
for build in "${builds[@]}"; do
  if [[ ! -f build/$build/build.ninja ]]; then
    if [[ $build == host ]]; then
      cmake -S . -B build/host -G Ninja -DCMAKE_BUILD_TYPE=Debug
    else
      cmake -S . -B "build/$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="cmake/mingw-$build.cmake"
    fi
  fi
  cmake --build "build/$build"
done
