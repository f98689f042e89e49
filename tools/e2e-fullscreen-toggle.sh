#!/usr/bin/env bash
# End-to-end check of leaving full screen: runs `quillon --no-sound` (full screen by default) on a
# private Xvfb display under the openbox window manager, presses F11 and expects a normal 640 x 480
# window: a frame, centred, one the window manager lets the user move, resize and close. Then
# Alt+Enter goes back to full screen and out again, the window manager's close (Alt+F4, as its close
# box) ends the show with exit code 0. Exits 77 (skipped) when Xvfb, openbox or the X tools are missing.
# Usage: tools/e2e-fullscreen-toggle.sh path/to/quillon
set -uo pipefail
program=${1:?usage: e2e-fullscreen-toggle.sh path/to/quillon}
title="Quillon DirectDraw Wrapper"
screenWidth=800
screenHeight=600

for tool in Xvfb openbox xdotool xprop xwininfo; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIPPED: $tool is not installed"
    exit 77
  fi
done

work=$(mktemp -d)
xvfb_pid=""
wm_pid=""
show_pid=""
cleanup() {
  [ -n "$show_pid" ] && kill "$show_pid" 2>/dev/null
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAILED: $*" >&2; [ -s "$work/stderr" ] && sed 's/^/  quillon: /' "$work/stderr" >&2; exit 1; }

Xvfb -displayfd 3 -screen 0 "${screenWidth}x${screenHeight}x24" -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(head -n1 "$work/display")"

openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm_pid=$!
for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.1; done
xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' || fail "openbox did not start"

env -u QUILLON_DEBUG SDL_VIDEODRIVER=x11 "$program" --no-sound >"$work/stdout" 2>"$work/stderr" &
show_pid=$!

window=""
for _ in $(seq 100); do
  kill -0 "$show_pid" 2>/dev/null || fail "quillon ended before its window appeared"
  window=$(xdotool search --onlyvisible --name "$title" 2>/dev/null | tail -n1)
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || fail "no window titled '$title' appeared"

# Client area position and size, frame extents (left, right, top, bottom) and allowed actions.
geometry() {
  xwininfo -id "$window" 2>/dev/null | awk '
    /Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
    /Width:/ { w = $NF } /Height:/ { h = $NF } END { print x, y, w, h }'
}
frame() { xprop -id "$window" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.* = //p' | tr -d ','; }
actions() { xprop -id "$window" _NET_WM_ALLOWED_ACTIONS 2>/dev/null; }

# until SECONDS DESCRIPTION COMMAND...: polls COMMAND until it succeeds, for at most SECONDS.
until_true() {
  local seconds=$1 what=$2
  shift 2
  for _ in $(seq $((seconds * 10))); do
    "$@" && return 0
    kill -0 "$show_pid" 2>/dev/null || fail "quillon ended while waiting for $what"
    sleep 0.1
  done
  fail "$what did not happen within $seconds s (window at $(geometry), frame '$(frame)')"
}
is_full_screen() { local x y w h; read -r x y w h <<<"$(geometry)"; [ "$x $y $w $h" = "0 0 $screenWidth $screenHeight" ]; }
is_framed_window() {
  local x y w h left right top bottom
  read -r x y w h <<<"$(geometry)"
  read -r left right top bottom <<<"$(frame)"
  [ "$w" = 640 ] && [ "$h" = 480 ] && [ "${top:-0}" -gt 0 ]
}

until_true 10 "full screen at start" is_full_screen
xdotool windowactivate --sync "$window" 2>/dev/null
xdotool key F11
until_true 10 "a framed 640 x 480 window after F11" is_framed_window

read -r x y w h <<<"$(geometry)"
read -r left right top bottom <<<"$(frame)"
# Centred: the middle of the client area is the middle of the screen, give or take the frame.
dx=$(( x + w / 2 - screenWidth / 2 )); dy=$(( y + h / 2 - screenHeight / 2 ))
[ "${dx#-}" -le $(( left + right + 1 )) ] && [ "${dy#-}" -le $(( top + bottom + 1 )) ] ||
  fail "window at $x,$y (${w}x$h) is not centred on the ${screenWidth}x$screenHeight screen"
for action in MOVE RESIZE CLOSE; do
  actions | grep -q "_NET_WM_ACTION_$action" || fail "the window manager does not allow $action: $(actions)"
done
xdotool windowsize "$window" 560 420
until_true 10 "a resize to 560 x 420" bash -c "xwininfo -id $window | grep -q 'Width: 560'"

xdotool windowactivate --sync "$window" 2>/dev/null
xdotool key alt+Return
until_true 10 "full screen after Alt+Enter" is_full_screen
xdotool key alt+Return
until_true 10 "a framed window after a second Alt+Enter" bash -c "xprop -id $window _NET_FRAME_EXTENTS | grep -qv '= 0, 0, 0, 0'"

# The window manager's close, as its close box does it.
xdotool windowactivate --sync "$window" 2>/dev/null
xdotool key alt+F4
for _ in $(seq 100); do kill -0 "$show_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$show_pid" 2>/dev/null && fail "quillon did not end within 10 s of the window manager's close"
wait "$show_pid"
code=$?
show_pid=""
[ "$code" = 0 ] || fail "quillon ended with exit code $code after the close, expected 0"
[ -s "$work/stderr" ] && fail "quillon wrote to stderr during a normal run"
echo "ok: F11 from full screen gave a framed, centred 640x480 window at $x,$y that moves, resizes and closes"
