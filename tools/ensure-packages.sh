#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, when missing:
# `apt-get update` once, then one `apt-get install`. Usage: ensure-packages.sh [extra...]
set -euo pipefail

packages=(
  cmake ninja-build g++ libgtest-dev python3 nlohmann-json3-dev python3-jsonschema
  g++-mingw-w64-x86-64 g++-mingw-w64-i686 binutils-mingw-w64-x86-64 binutils-mingw-w64-i686
  wine wine64 fonts-wine xvfb xdotool imagemagick
  clang-14 libclang-rt-14-dev clang-tidy-14 cppcheck
  zip unzip locales
  osslsigncode openssl
  debootstrap qemu-user-static qemu-system-x86 e2fsprogs cpio
  "$@"
)

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[[ $(id -u) -eq 0 ]] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update
$sudo apt-get install -y --no-install-recommends "${missing[@]}"
