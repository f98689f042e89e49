#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when they are missing.
# Usage: tools/install-deps.sh [build|test|ci]
set -euo pipefail
kind=${1:-build}
packages=(cmake ninja-build g++ pkg-config libsdl2-dev libstb-dev)
case "$kind" in
  test|ci) packages+=(libgtest-dev libgmock-dev xvfb xdotool x11-apps imagemagick) ;;
esac
case "$kind" in
  ci) packages+=(clang libclang-rt-14-dev libbenchmark-dev) ;;
esac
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
