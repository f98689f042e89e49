#!/usr/bin/env bash
# Builds the show from a content folder (-DQUILLON_CONTENT) in a temporary build tree, as a user
# would, and checks the result.
#
#   content-show-test.sh show SOURCE QUILLON-PLAY QUILLON-CAPTURE
#     Builds quillon-capture with SOURCE/examples/content and runs it: the scroller runs exactly as
#     long as the folder's text needs and draws something else than the built-in show's (whose
#     QUILLON-CAPTURE is given), and the sound is the folder's module rendered by QUILLON-PLAY
#     with FastTracker 2's rules, not with the design's.
#   content-show-test.sh refused SOURCE
#     A 4-bit logo stops the build with one line naming the file and what is wrong; a file the
#     show does not use stops the configuration with one line naming it.
#
# CMAKE_GENERATOR and the compilers of the calling build are passed on through the environment
# (CMAKE_GENERATOR, CC, CXX) when set.
set -uo pipefail
mode=${1:?usage: content-show-test.sh show|refused SOURCE ...}
source=$(realpath "${2:?missing SOURCE}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

# configure BUILD-DIR CONTENT-DIR: a Release build without SDL and tests, output in BUILD-DIR.log.
configure() {
  cmake -S "$source" -B "$1" -DCMAKE_BUILD_TYPE=Release -DDEMO_WITH_SDL=OFF -DDEMO_BUILD_TESTS=OFF \
    -DQUILLON_CONTENT="$2" >"$1.log" 2>&1
}

# le16 N, le32 N: printf formats writing N little-endian.
le16() { printf '\\x%02x\\x%02x' $(($1 & 255)) $((($1 >> 8) & 255)); }
le32() { printf '%s%s' "$(le16 $(($1 & 65535)))" "$(le16 $((($1 >> 16) & 65535)))"; }

# A 4-bit BMP of 640 x 122 with a 16-colour palette, all pixels colour 0.
write_4bit_bmp() {
  local rowBytes=320 height=122 offset=$((14 + 40 + 64))
  local size=$((offset + rowBytes * height))
  {
    # shellcheck disable=SC2059  # the formats are built from numbers above
    printf "BM$(le32 $size)$(le32 0)$(le32 $offset)"
    printf "$(le32 40)$(le32 640)$(le32 $height)$(le16 1)$(le16 4)$(le32 0)$(le32 $((rowBytes * height)))"
    printf "$(le32 2835)$(le32 2835)$(le32 16)$(le32 0)"
    head -c $((64 + rowBytes * height)) /dev/zero
  } >"$1"
}

check_show() {
  local play=$1 builtInCapture=$2
  local content="$source/examples/content"
  configure "$work/build" "$content" || { cat "$work/build.log"; fail "the configuration failed"; return; }
  if ! cmake --build "$work/build" --target quillon-capture -j 1 >"$work/build-output.log" 2>&1; then
    tail -n 30 "$work/build-output.log"
    fail "the build failed"
    return
  fi
  local capture="$work/build/tools/capture/quillon-capture"

  # The scroller moves 3 pixels a frame from x = 640 until the text of 18-pixel cells (the last
  # pixel column empty) has left the screen.
  local text length frames=800
  text=$(tr -d '\r\n' <"$content/scrolltext.txt")
  length=${#text}
  local expected=$(((640 + 18 * length - 1 + 2) / 3 + 1))
  "$capture" --frames $frames --trace "$work/trace" --audio "$work/show.wav" \
    --out "$work/own" --start 260 --every 1000 --format rgb565 2>/dev/null || fail "quillon-capture failed"
  local scrolled
  scrolled=$(awk '$2 == 2 { n++ } $2 != 2 && n { exit } END { print n + 0 }' "$work/trace")
  if [ "$scrolled" != "$expected" ]; then
    fail "the scroller ran $scrolled frames; a text of $length characters runs $expected"
  else
    echo "ok: the scroller runs $scrolled frames, as long as the folder's $length characters need"
  fi

  # Frame 260: the scroller's first characters are on screen. Rows 340 to 479 hold the scroller
  # (and stars and cubes, which the two shows share).
  "$builtInCapture" --frames 260 --out "$work/builtin" --start 260 --format rgb565 2>/dev/null ||
    fail "the built-in quillon-capture failed"
  local band=$((340 * 640 * 2))
  if cmp -s -i "$band" "$work/own/frame-000260.rgb565" "$work/builtin/frame-000260.rgb565"; then
    fail "the scroller draws the same as the built-in show's"
  else
    echo "ok: the scroller draws other characters than the built-in show's"
  fi

  # The show's sound against the module rendered offline: 26 ms of sound a frame.
  "$play" "$content/module.xm" --replay ft2 -o "$work/ft2.wav" --seconds 25 2>/dev/null || fail "quillon-play failed"
  "$play" "$content/module.xm" --replay design -o "$work/design.wav" --seconds 25 2>/dev/null ||
    fail "quillon-play failed"
  local bytes=$(((frames * 26 * 44100 / 1000) * 4))
  if ! cmp -s -n "$bytes" -i 44 "$work/show.wav" "$work/ft2.wav"; then
    fail "the show's sound is not the folder's module played by FastTracker 2's rules"
  elif cmp -s -n "$bytes" -i 44 "$work/show.wav" "$work/design.wav"; then
    fail "the module sounds the same by both rule sets: the check proves nothing"
  else
    echo "ok: the sound is the folder's module played by FastTracker 2's rules ($bytes bytes)"
  fi
}

check_refused() {
  local content="$work/content"
  mkdir -p "$content"
  write_4bit_bmp "$content/logo.bmp"
  configure "$work/build" "$content" || { cat "$work/build.log"; fail "the configuration failed"; return; }
  if cmake --build "$work/build" --target quillon_resources -j 1 >"$work/build-output.log" 2>&1; then
    fail "a 4-bit logo built"
  fi
  local line="$content/logo.bmp: a BMP of 4 bits per pixel; the logo must be an 8-bit uncompressed BMP of 640 x 122"
  if [ "$(grep -cxF "$line" "$work/build-output.log")" != 1 ] ||
     [ "$(grep -c "^$content/logo.bmp: " "$work/build-output.log")" != 1 ]; then
    tail -n 20 "$work/build-output.log"
    fail "no single line naming the 4-bit logo"
  else
    echo "ok: $line"
  fi

  rm "$content/logo.bmp"
  : >"$content/music.xm"
  if configure "$work/build2" "$content"; then
    fail "a file the show does not use configured"
  elif [ "$(grep -c "$content/music.xm is not a file the show uses" "$work/build2.log")" != 1 ]; then
    cat "$work/build2.log"
    fail "no line naming music.xm"
  else
    echo "ok: $(grep -o "QUILLON_CONTENT: .*music.xm is not a file the show uses" "$work/build2.log")"
  fi
}

case "$mode" in
  show) check_show "$(realpath "${3:?missing QUILLON-PLAY}")" "$(realpath "${4:?missing QUILLON-CAPTURE}")" ;;
  refused) check_refused ;;
  *) echo "content-show-test.sh: unknown mode $mode" >&2; exit 2 ;;
esac
[ "$failures" -eq 0 ]
