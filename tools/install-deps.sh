#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when they are missing.
# Usage: tools/install-deps.sh [build|test|ci|windows]
set -euo pipefail
kind=${1:-build}
packages=(cmake ninja-build g++ pkg-config libsdl2-dev libstb-dev)
case "$kind" in
  test|ci) packages+=(libgtest-dev libgmock-dev xvfb xdotool x11-apps imagemagick) ;;
esac
case "$kind" in
  ci) packages+=(clang libclang-rt-14-dev libbenchmark-dev) ;;
esac
# The Windows cross build and its checks under Wine (wine32 needs the i386 architecture).
case "$kind" in
  windows) packages=(cmake ninja-build python3 g++-mingw-w64-i686 libgtest-dev wine wine32 xvfb pulseaudio
                     pulseaudio-utils xdotool x11-apps imagemagick bc) ;;
esac
if [ "$kind" = windows ] && [ "$(id -u)" -eq 0 ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
  apt-get update
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages. Install them with:" >&2
  echo "  sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
if [ "${CI:-}" = "true" ] || [ ! -d /var/lib/apt/lists ] || [ -z "$(ls -A /var/lib/apt/lists 2>/dev/null)" ]; then
  apt-get update
fi
DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
