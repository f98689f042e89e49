#!/usr/bin/env bash
# Installs the player library of a build tree into a temporary prefix, builds the README's example
# program against that copy twice (with pkg-config and the shared library, with find_package and the
# static library), runs both on each MODULE by FastTracker 2's rules and by the design's, and checks
# that their output bytes equal quillon-play's (-o -, and --replay design -o -).
# Usage: tools/check-installed-library.sh BUILD_DIR SOURCE_DIR QUILLON_PLAY MODULE...
# CC, CFLAGS and LDFLAGS reach both builds (sanitizer builds pass their flags this way).
# Exit status: 0 all equal, 1 a step failed or a render differs, 2 bad usage, 77 no C compiler or
# pkg-config (skipped).
set -euo pipefail
if [ $# -lt 4 ]; then
  echo "usage: tools/check-installed-library.sh BUILD_DIR SOURCE_DIR QUILLON_PLAY MODULE..." >&2
  exit 2
fi
build=$1 source=$2 play=$3
shift 3
cc=${CC:-cc}
for tool in "$cc" pkg-config cmake; do
  command -v "$tool" >/dev/null || { echo "check-installed-library: $tool not found; skipped"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
fail() { echo "check-installed-library: $*" >&2; exit 1; }

for component in player-library player-development; do
  cmake --install "$build" --prefix "$prefix" --component "$component" >/dev/null || fail "cmake --install failed"
done
pcfile=$(find "$prefix" -name quillon-player.pc -print -quit)
[ -n "$pcfile" ] || fail "no quillon-player.pc installed"
libdir=$(dirname "$(dirname "$pcfile")")

# The example is the README's own: the C block after the line "<!-- example: library/example/render.c -->".
awk '/^<!-- example: library\/example\/render.c -->/ { found = 1; next }
     found && /^```c$/ { copying = 1; next }
     copying && /^```$/ { exit }
     copying { print }' "$source/README.md" > "$work/render.c"
cmp -s "$work/render.c" "$source/library/example/render.c" ||
  fail "the README's example differs from library/example/render.c"

export PKG_CONFIG_PATH=$libdir/pkgconfig
# shellcheck disable=SC2046,SC2086  # the flags are words
"$cc" ${CFLAGS:-} -o "$work/render-pkg-config" "$work/render.c" $(pkg-config --cflags --libs quillon-player) \
  ${LDFLAGS:-} || fail "the example does not build with pkg-config"
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
cmake -S "$source/library/example" -B "$work/example" "${generator[@]}" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_BUILD_TYPE=Release >/dev/null || fail "find_package(quillon-player) failed"
cmake --build "$work/example" >/dev/null || fail "the example does not build with find_package"

for module in "$@"; do
  for rules in ft2 design; do
    design=()
    [ "$rules" = design ] && design=(design)
    expected=$("$play" --replay "$rules" -o - "$module" | md5sum)
    shared=$(LD_LIBRARY_PATH=$libdir "$work/render-pkg-config" "$module" "${design[@]}" | md5sum)
    static=$("$work/example/render" "$module" "${design[@]}" | md5sum)
    [ "$shared" = "$expected" ] || fail "$module ($rules): the example built with pkg-config renders other bytes"
    [ "$static" = "$expected" ] || fail "$module ($rules): the example built with find_package renders other bytes"
    echo "$module ($rules): ${expected%% *} from quillon-play and both examples"
  done
done
# A file that is not a module: one line naming it, exit status 2.
printf 'not a module' > "$work/bad.xm"
status=0
LD_LIBRARY_PATH=$libdir "$work/render-pkg-config" "$work/bad.xm" > /dev/null 2> "$work/error" || status=$?
[ "$status" = 2 ] && grep -q "bad.xm: not an XM module" "$work/error" || fail "a bad file gave status $status: $(cat "$work/error")"
echo "check-installed-library: all equal"
