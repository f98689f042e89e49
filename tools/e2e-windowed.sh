#!/usr/bin/env bash
# End-to-end check of the real program: runs `quillon --windowed` on a private Xvfb display, waits
# for its window, checks from screenshots that the 640 x 480 window shows a presented frame, sends
# Esc and expects exit code 0 and nothing on stderr. Then, with no sound device, expects exit code
# 1 and one line that says so. Exits 77 (skipped) when Xvfb or the X tools are missing.
# Usage: tools/e2e-windowed.sh path/to/quillon
set -uo pipefail
program=${1:?usage: e2e-windowed.sh path/to/quillon}
title="Quillon DirectDraw Wrapper"

for tool in Xvfb xdotool xwd convert; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIPPED: $tool is not installed (tools/install-deps.sh test installs it)"
    exit 77
  fi
done

work=$(mktemp -d)
xvfb_pid=""
show_pid=""
cleanup() {
  [ -n "$show_pid" ] && kill "$show_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAILED: $*" >&2; [ -s "$work/stderr" ] && sed 's/^/  quillon: /' "$work/stderr" >&2; exit 1; }

# Xvfb picks a free display number and writes it to fd 3. The root is white (-wr), so a window
# nobody drew into is easy to tell from a presented frame.
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp -wr 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(head -n1 "$work/display")"

env -u QUILLON_DEBUG SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=x11 "$program" --windowed >"$work/stdout" 2>"$work/stderr" &
show_pid=$!

# SDL may replace its first X window when the renderer needs another visual: wait for a mapped
# window with the title whose geometry can be read.
window=""
size=""
for _ in $(seq 100); do
  kill -0 "$show_pid" 2>/dev/null || fail "quillon ended before its window appeared"
  window=$(xdotool search --onlyvisible --name "$title" 2>/dev/null | tail -n1)
  if [ -n "$window" ]; then
    size=$(xdotool getwindowgeometry "$window" 2>/dev/null | sed -n 's/.*Geometry: *//p')
    [ -n "$size" ] && break
  fi
  sleep 0.1
done
[ -n "$window" ] && [ -n "$size" ] || fail "no window titled '$title' appeared"
[ "$size" = "640x480" ] || fail "window is $size, expected 640x480"

# Look at the window's own pixels until a presented frame shows, for at most 10 s. The show's frames
# are dark (black background) with bright stars and a logo strip; the window before its first frame
# is all black, and the white root (-wr) would average 1.
shown=""
width="" height="" mean="" brightest=""
for _ in $(seq 100); do
  kill -0 "$show_pid" 2>/dev/null || fail "quillon ended before it showed a frame"
  if xwd -silent -id "$window" >"$work/window.xwd" 2>/dev/null; then
    read -r width height mean brightest <<<"$(convert "$work/window.xwd" -colorspace Gray \
      -format '%w %h %[fx:mean] %[fx:maxima]' info: 2>/dev/null)"
    if [ "$width" = 640 ] && [ "$height" = 480 ] &&
       awk -v m="$mean" -v b="$brightest" 'BEGIN { exit !(m < 0.3 && b > 0.5) }'; then
      shown=yes
      break
    fi
  fi
  sleep 0.1
done
[ -n "$width" ] || fail "xwd could not capture the window"
[ "$width" = 640 ] && [ "$height" = 480 ] || fail "screenshot is ${width}x${height}, expected 640x480"
[ -n "$shown" ] || fail "window does not show a presented frame within 10 s (mean grey $mean, brightest $brightest)"

xdotool windowfocus "$window" 2>/dev/null
xdotool key Escape
for _ in $(seq 100); do kill -0 "$show_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$show_pid" 2>/dev/null && fail "quillon did not end within 10 s of Esc"
wait "$show_pid"
code=$?
show_pid=""
[ "$code" = 0 ] || fail "quillon ended with exit code $code after Esc, expected 0"
[ -s "$work/stderr" ] && fail "quillon wrote to stderr during a normal run"
echo "ok: window $size, mean grey $mean, exit code 0 after Esc"

# No sound device: ALSA without any configuration has no device at all. One line, naming the driver
# that looked, and none of ALSA's own messages.
env -u QUILLON_DEBUG SDL_AUDIODRIVER=alsa ALSA_CONFIG_PATH=/dev/null SDL_VIDEODRIVER=x11 \
  timeout 20 "$program" --windowed >"$work/stdout" 2>"$work/stderr"
code=$?
[ "$code" = 1 ] && [ "$(wc -l <"$work/stderr")" = 1 ] &&
  grep -q '^quillon: cannot open the sound device: .*audio driver "alsa"' "$work/stderr" ||
  fail "without a sound device: expected exit code 1 and one line naming the audio driver, got exit code $code"
echo "ok: $(cat "$work/stderr")"
