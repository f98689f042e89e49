#!/usr/bin/env bash
# Installs a build tree into a temporary folder as a packager would (DESTDIR and a prefix) and
# checks that each file is where it belongs: the programs in bin/, their manual pages (the show's
# in section 6, the tools' in section 1) rendering without a warning, the desktop entry passing
# desktop-file-validate with its icons in the hicolor theme, the licence and the changelog, and
# the player library with its header, pkg-config file and CMake package (under the libdir,
# lib/ for this prefix).
# Usage: tools/check-install.sh BUILD-DIR
set -uo pipefail
build=$(realpath "${1:?usage: check-install.sh BUILD-DIR}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=/opt/quillon-check
root="$work/root"

if ! DESTDIR="$root" cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
  cat "$work/install.log"
  echo "FAILED: cmake --install"
  exit 1
fi
installed="$root$prefix"
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

expected=(bin/quillon bin/quillon-play bin/quillon-capture
  share/man/man6/quillon.6 share/man/man1/quillon-play.1 share/man/man1/quillon-capture.1
  share/applications/quillon.desktop share/doc/quillon/LICENSE share/doc/quillon/CHANGELOG.md
  include/quillon/player.h lib/libquillon-player.a lib/libquillon-player.so.0 lib/pkgconfig/quillon-player.pc
  lib/cmake/quillon-player/quillon-player-config.cmake)
for size in 16 24 32 48 64 128 256; do
  expected+=("share/icons/hicolor/${size}x${size}/apps/quillon.png")
done
for file in "${expected[@]}"; do
  [ -f "$installed/$file" ] || fail "$file is missing"
done
for program in quillon quillon-play quillon-capture; do
  [ -x "$installed/bin/$program" ] || fail "bin/$program is not executable"
done
# Nothing lands outside DESTDIR and the prefix.
stray=$(find "$root" -mindepth 1 -maxdepth 1 ! -name opt)
[ -z "$stray" ] || fail "installed outside the prefix: $stray"

if command -v man >/dev/null 2>&1; then
  for page in share/man/man6/quillon.6 share/man/man1/quillon-play.1 share/man/man1/quillon-capture.1; do
    [ -f "$installed/$page" ] || continue
    warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$installed/$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "$page: $warnings"
    LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$installed/$page" 2>/dev/null | grep -q "^NAME" || fail "$page does not render"
  done
else
  echo "(man is not installed: the pages are not rendered)"
fi
if command -v desktop-file-validate >/dev/null 2>&1; then
  output=$(desktop-file-validate "$installed/share/applications/quillon.desktop" 2>&1) ||
    fail "desktop-file-validate: $output"
else
  echo "(desktop-file-validate is not installed: the desktop entry is not validated)"
fi
for size in 16 48 256; do
  png="$installed/share/icons/hicolor/${size}x${size}/apps/quillon.png"
  [ -f "$png" ] || continue
  # The PNG header's width and height, big-endian at bytes 16 and 20.
  dimensions=$(od -An -tu1 -j16 -N8 "$png" | awk '{ print $3 * 256 + $4 "x" $7 * 256 + $8 }')
  [ "$dimensions" = "${size}x${size}" ] || fail "the ${size}x${size} icon is $dimensions"
done
"$installed/bin/quillon" --version | grep -qx "quillon [0-9.]*" || fail "the installed quillon --version"

[ "$failures" -eq 0 ] && echo "ok: ${#expected[@]} files in place under DESTDIR$prefix"
[ "$failures" -eq 0 ]
