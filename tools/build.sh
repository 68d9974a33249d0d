#!/usr/bin/env bash
# Configures (once) and builds the builds: host, x64 and x86, and the sealed
# x64 and x86 updaters that the tests run (x64-sealed, x86-sealed).
# Usage: build.sh [host] [x64] [x86] [x64-sealed] [x86-sealed]   (all when none is named)
set -euo pipefail
cd "$(dirname "$0")/.."

# The sealed builds carry the public half of a throwaway key made here, once
# per build tree; the tests sign their kits with its private half. Neither
# half leaves build/, which git ignores.
seal_test_key() {
  if [[ ! -f build/seal-test/pub.pem ]]; then
    mkdir -p build/seal-test
    openssl ecparam -genkey -name prime256v1 -noout -out build/seal-test/key.pem
    openssl ec -in build/seal-test/key.pem -pubout -out build/seal-test/pub.pem 2>/dev/null
  fi
}

builds=("$@")
[[ ${#builds[@]} -gt 0 ]] || builds=(x64 x86 x64-sealed x86-sealed host)
for build in "${builds[@]}"; do
  target=()
  if [[ ! -f build/$build/build.ninja ]]; then
    case $build in
      host)
        cmake -S . -B build/host -G Ninja -DCMAKE_BUILD_TYPE=Debug ;;
      *-sealed)
        seal_test_key
        cmake -S . -B "build/$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
          -DCMAKE_TOOLCHAIN_FILE="cmake/mingw-${build%-sealed}.cmake" \
          -DKIT_SEAL_KEY="$PWD/build/seal-test/pub.pem" ;;
      *)
        cmake -S . -B "build/$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
          -DCMAKE_TOOLCHAIN_FILE="cmake/mingw-$build.cmake" ;;
    esac
  fi
  # A sealed build makes only the updater: the rest is the unsealed build's.
  [[ $build != *-sealed ]] || target=(--target vbios-update)
  cmake --build "build/$build" "${target[@]}"
done
