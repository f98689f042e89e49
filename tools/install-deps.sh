#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when they are missing.
# Usage: tools/install-deps.sh [build|package|test|ci|windows|arm|web]
#   build    the show and its tools, optimised (make run); no test framework
#   package  also what CPack's Debian package needs: dpkg-shlibdeps and file (make package)
#   test     also GoogleTest and the X tools of the end-to-end tests (make test)
#   ci       also clang, its sanitizer runtime, the benchmark library and the tools that check the
#            installed tree and the package (make ci, asan, tsan, bench)
#   windows  the MinGW-w64 cross compiler, Wine and the tools of the Wine smoke test (make windows)
#   arm      the aarch64 cross compiler and qemu-user, which runs its test programs (make arm)
#   web      emcc and Node for the web pages (make web); Chromium and PulseAudio for their tests
# As root it installs what is missing, first fetching the package lists when they are absent or
# lack a package to install; otherwise it prints the command to run and exits 1.
set -euo pipefail
kind=${1:-build}
packages=(cmake ninja-build g++ pkg-config libsdl2-dev libstb-dev)
case "$kind" in
  build) ;;
  package) packages+=(dpkg-dev file) ;;
  test) packages+=(libgtest-dev libgmock-dev xvfb xdotool x11-apps imagemagick) ;;
  ci) packages+=(libgtest-dev libgmock-dev xvfb xdotool x11-apps imagemagick openbox x11-utils
                 clang libclang-rt-14-dev libbenchmark-dev dpkg-dev file man-db desktop-file-utils) ;;
  # The Windows cross build and its checks under Wine (wine32 needs the i386 architecture).
  windows) packages=(cmake ninja-build python3 g++-mingw-w64-i686 libgtest-dev wine wine32 xvfb pulseaudio
                     pulseaudio-utils xdotool x11-apps imagemagick bc) ;;
  # The aarch64 cross build; its test programs run under qemu-user with the cross C library.
  arm) packages=(cmake ninja-build g++-aarch64-linux-gnu qemu-user libgtest-dev) ;;
  # The web pages (emcc, Node's acorn for emcc's optimiser), the browser and the sound server of their tests.
  web) packages=(cmake ninja-build emscripten nodejs node-acorn chromium pulseaudio pulseaudio-utils) ;;
  -h|--help) sed -n '2,14s/^# \{0,1\}//p' "$0"; exit 0 ;;
  *) echo "install-deps.sh: unknown package set '$kind' (build, package, test, ci, windows, arm or web)" >&2; exit 2 ;;
esac

if ! command -v dpkg-query >/dev/null 2>&1; then
  echo "install-deps.sh: not a Debian system; make sure these (or your system's equivalents) are installed:" >&2
  echo "  ${packages[*]}" >&2
  exit 0
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

needI386=false
if [ "$kind" = windows ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  needI386=true
fi

# The missing packages the package lists offer no installable version of. Lists that were never
# fetched (a fresh system or container keeps only lists/lock and lists/partial/) or that predate a
# package make apt-get report "Unable to locate package". apt-cache takes a name it does not know
# as a pattern (g++), so only the blocks headed by the exact name count.
withoutCandidate() {
  apt-cache policy "${missing[@]}" 2>/dev/null | awk -v want="${missing[*]}" '
    /^[^ ]/ { name = $0; sub(/:.*/, "", name) }
    /^  Candidate: / && $2 != "(none)" { have[name] = 1 }
    END { n = split(want, w, " "); for (i = 1; i <= n; i++) if (!(w[i] in have)) print w[i] }'
}

needUpdate=false
if $needI386 || [ "${CI:-}" = "true" ] || [ -n "$(withoutCandidate)" ]; then
  needUpdate=true
fi

if [ "$(id -u)" -ne 0 ]; then
  command=""
  $needI386 && command+="sudo dpkg --add-architecture i386 && "
  $needUpdate && command+="sudo apt-get update && "
  command+="sudo apt-get install -y --no-install-recommends ${missing[*]}"
  echo "Missing packages: ${missing[*]}" >&2
  echo "Install them with:" >&2
  echo "  $command" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
if $needI386; then
  dpkg --add-architecture i386
fi
if $needUpdate; then
  apt-get update
fi
if ! apt-get install -y --no-install-recommends "${missing[@]}"; then
  # Lists fetched long ago may name versions the archive no longer has: fetch them again, once.
  $needUpdate && exit 1
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi
