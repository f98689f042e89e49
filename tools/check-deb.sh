#!/usr/bin/env bash
# Makes the Debian packages of a build tree into a temporary folder (cpack -G DEB) and checks them.
# quillon: its name and version are the project's, its dependencies hold libSDL2 and those
# dpkg-shlibdeps computed, and it holds the programs, the compressed manual pages, the desktop
# entry (valid), the icons, the copyright file and the Debian changelog. libquillon-player0: the
# shared library under its soname, a shlibs file and the ldconfig trigger. libquillon-player-dev:
# the header, the static library, the link name, the pkg-config file and the CMake package, and
# a dependency on the shared library of the same version. Exit 77 (skipped) without dpkg-deb or
# dpkg-shlibdeps (Debian: dpkg-dev).
# Usage: tools/check-deb.sh BUILD-DIR
set -uo pipefail
build=$(realpath "${1:?usage: check-deb.sh BUILD-DIR}")
for tool in dpkg-deb dpkg-shlibdeps file; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "skipped: $tool is not installed (tools/install-deps.sh package)"
    exit 77
  fi
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
arch=$(dpkg --print-architecture)
if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "FAILED: cpack -G DEB"
  exit 1
fi
deb="$work/quillon_${version}_${arch}.deb"
if [ ! -f "$deb" ]; then
  ls "$work"
  echo "FAILED: no quillon_${version}_${arch}.deb"
  exit 1
fi
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = quillon ] || fail "Package is $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version is $(field Version), the project's $version"
[ "$(field Section)" = video ] || fail "Section is $(field Section)"
depends=$(field Depends)
for dependency in "libsdl2-2.0-0 (>= 2.0.18)" "libc6" "libstdc++6"; do
  grep -qF "$dependency" <<<"$depends" || fail "Depends lacks $dependency: $depends"
done
[ -n "$(field Description | sed -n 2p)" ] || fail "no long description"

dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./||' >"$work/contents"
expected=(usr/bin/quillon usr/bin/quillon-play usr/bin/quillon-capture
  usr/share/man/man6/quillon.6.gz usr/share/man/man1/quillon-play.1.gz usr/share/man/man1/quillon-capture.1.gz
  usr/share/applications/quillon.desktop usr/share/icons/hicolor/48x48/apps/quillon.png
  usr/share/doc/quillon/copyright usr/share/doc/quillon/changelog.gz)
for file in "${expected[@]}"; do
  grep -qxF "$file" "$work/contents" || fail "$file is not in the package"
done
grep -qE '^usr/share/man/.*[^z/]$' "$work/contents" && fail "an uncompressed manual page: $(grep -E '^usr/share/man/.*[^z/]$' "$work/contents" | head -1)"
grep -vqE '^usr/' "$work/contents" && fail "files outside usr/: $(grep -vE '^usr/' "$work/contents" | head -1)"

mkdir "$work/root"
dpkg-deb -x "$deb" "$work/root"
if command -v desktop-file-validate >/dev/null 2>&1; then
  output=$(desktop-file-validate "$work/root/usr/share/applications/quillon.desktop" 2>&1) ||
    fail "desktop-file-validate: $output"
fi
zcat "$work/root/usr/share/doc/quillon/changelog.gz" | head -n 1 | grep -qF "quillon ($version) " ||
  fail "the changelog's first entry is not $version"
grep -q "Copyright" "$work/root/usr/share/doc/quillon/copyright" || fail "the copyright file names no holder"

# The library's two packages.
library="$work/libquillon-player0_${version}_${arch}.deb"
development="$work/libquillon-player-dev_${version}_${arch}.deb"
for package in "$library" "$development"; do
  [ -f "$package" ] || fail "no $(basename "$package")"
done
if [ -f "$library" ] && [ -f "$development" ]; then
  contents() { dpkg-deb -c "$1" | awk '{ print $6 }' | sed 's|^\./||'; }
  for file in usr/lib/libquillon-player.so.0 usr/share/doc/libquillon-player0/copyright; do
    contents "$library" | grep -qxF "$file" || fail "$file is not in libquillon-player0"
  done
  for file in usr/include/quillon/player.h usr/lib/libquillon-player.a usr/lib/libquillon-player.so \
    usr/lib/pkgconfig/quillon-player.pc usr/lib/cmake/quillon-player/quillon-player-config.cmake \
    usr/share/doc/libquillon-player-dev/copyright; do
    contents "$development" | grep -qxF "$file" || fail "$file is not in libquillon-player-dev"
  done
  control=$(dpkg-deb --ctrl-tarfile "$library" | tar -t)
  grep -qx "./shlibs" <<<"$control" || fail "libquillon-player0 has no shlibs file"
  grep -qx "./triggers" <<<"$control" || fail "libquillon-player0 has no ldconfig trigger"
  dpkg-deb -f "$development" Depends | grep -qF "libquillon-player0 (= $version)" ||
    fail "libquillon-player-dev does not depend on libquillon-player0 (= $version)"
  contents "$deb" | grep -q "^usr/lib/" && fail "the library is in the quillon package too"
fi

[ "$failures" -eq 0 ] && echo "ok: quillon_${version}_${arch}.deb ($(stat -c %s "$deb") bytes, $(wc -l <"$work/contents") entries; Depends: $depends) and the library's two packages"
[ "$failures" -eq 0 ]
