#!/usr/bin/env bash
# Fails when one of the given programs names libSDL2 among the libraries the dynamic loader maps at
# start: the SDL backend loads SDL itself when a window or a sound device is first needed, so that
# a program that needs neither (quillon-play -o, --help) never maps SDL and its dependencies.
# Usage: tools/check-sdl-loaded-late.sh PROGRAM...
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: $0 PROGRAM..." >&2; exit 2; }
status=0
for program in "$@"; do
  needed=$(readelf -d "$program" | grep '(NEEDED)') || { echo "$program: readelf found no libraries it needs" >&2; exit 1; }
  if grep -q 'libSDL2' <<<"$needed"; then
    echo "$program links libSDL2 at load time:" >&2
    grep 'libSDL2' <<<"$needed" | sed 's/^/  /' >&2
    status=1
  fi
done
[ "$status" = 0 ] && echo "no program maps libSDL2 at start"
exit "$status"
