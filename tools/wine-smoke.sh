#!/usr/bin/env bash
# Smoke test of quillon.exe under Wine: a private X display (Xvfb), Wine prefix with a 640 x 480
# virtual desktop and PulseAudio null sink, all in a temporary folder.
#   1. the show runs: frames appear, the screenshot shows stars and the slid-in logo, the
#      recording of the sink holds music, Esc ends it with exit code 0;
#   2. the same with --windowed --no-sound in a window on the 32-bit desktop;
#   3. without the sound server the set-up fails: a message box appears, Enter dismisses it and
#      the exit code is 1.
# usage: tools/wine-smoke.sh path/to/quillon.exe [work-folder]     exit 0 = every check passed
# Needs: wine wine32 xvfb pulseaudio pulseaudio-utils xdotool x11-apps imagemagick python3.
set -u
if [ $# -lt 1 ] || [ "$1" = "-h" ] || [ "$1" = "--help" ]; then
  sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'
  [ $# -ge 1 ] && exit 0 || exit 2
fi
EXE=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
[ -f "$EXE" ] || { echo "wine-smoke: no such file: $1" >&2; exit 2; }
W=${2:-$(mktemp -d /tmp/quillon-smoke.XXXXXX)}
mkdir -p "$W" && cd "$W" || exit 2
t0=$(date +%s.%N)
stamp() { printf '[%6.1f s] %s\n' "$(echo "$(date +%s.%N) - $t0" | bc)" "$*"; }
failures=0
check() { if [ "$1" -eq 0 ]; then echo "  ok:   $2"; else echo "  FAIL: $2"; failures=$((failures + 1)); fi; }

export WINEPREFIX=$W/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export HOME=$W/home XDG_RUNTIME_DIR=$W/xdg
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
# A display number nobody uses.
for n in $(seq 90 140); do [ -e /tmp/.X$n-lock ] || [ -e /tmp/.X11-unix/X$n ] || { DISPLAY_NUMBER=$n; break; }; done
export DISPLAY=:$DISPLAY_NUMBER
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  timeout 20 wineserver -k 2>/dev/null
  wait 2>/dev/null
}
trap cleanup EXIT

Xvfb "$DISPLAY" -screen 0 1024x768x24 -nolisten tcp > xvfb.log 2>&1 & pids+=($!)
start_pulse() {
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
    -L "module-null-sink sink_name=nullsink" -L module-native-protocol-unix > pulse.log 2>&1 &
  pulse_pid=$!; pids+=($pulse_pid)
  for _ in $(seq 50); do pactl info > /dev/null 2>&1 && return 0; sleep 0.1; done
  return 1
}
start_pulse || { echo "wine-smoke: the sound server did not start" >&2; cat pulse.log >&2; exit 2; }
# The prefix is made with DISPLAY empty so that no desktop starts before its size is set; the
# registry's virtual desktop (unlike "wine explorer /desktop") passes the program's exit code on.
DISPLAY= timeout 180 wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f > boot.log 2>&1
DISPLAY= timeout 60 wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 640x480 /f >> boot.log 2>&1
timeout 60 wineserver -w
stamp "prefix ready (virtual desktop 640 x 480, display $DISPLAY)"

shot() { xwd -root -silent | convert xwd:- -crop 640x480+0+0 +repage -depth 8 "rgb:$1"; }
# Counts pixels of a raw 640 x 480 RGB shot: stars (grey, not black) below the logo and coloured
# (not black) pixels in the logo's rows.
measure() {
  python3 - "$1" <<'PY'
import sys
data = open(sys.argv[1], 'rb').read()
def px(x, y):
    i = (y * 640 + x) * 3
    return data[i], data[i + 1], data[i + 2]
# RGB565 greys come back with green one step apart from red and blue.
stars = sum(1 for y in range(130, 480) for x in range(640) if (lambda p: max(p) - min(p) <= 8 and max(p) > 0)(px(x, y)))
logo = sum(1 for y in range(0, 122) for x in range(0, 640, 2) if px(x, y) != (0, 0, 0))
print(stars, logo)
PY
}
desktop_window() { xdotool search --name "Wine desktop" 2>/dev/null | head -n 1; }
press() {
  local window; window=$(desktop_window)
  [ -n "$window" ] && xdotool windowfocus --sync "$window" 2>/dev/null
  xdotool key "$1"
}

# --- 1. the show with music
parecord --latency-msec=20 --process-time-msec=10 --device=nullsink.monitor --file-format=wav rec.wav & rec_pid=$!
pids+=($rec_pid)
for _ in $(seq 50); do pactl list short source-outputs 2>/dev/null | grep -q . && break; sleep 0.1; done
sleep 0.3
started=$(date +%s.%N)
timeout 120 wine "$EXE" > run1.log 2>&1 & wine_pid=$!
frames=1
for _ in $(seq 120); do
  kill -0 $wine_pid 2>/dev/null || { frames=1; break; }
  shot first.rgb 2>/dev/null && read -r stars _ < <(measure first.rgb) && [ "${stars:-0}" -gt 50 ] && { frames=0; break; }
  sleep 0.5
done
check $frames "frames presented (stars on screen $(echo "$(date +%s.%N) - $started" | bc | cut -c1-4) s after start)"
# The logo slides in from the right during the first seconds; look once it has arrived.
while [ "$(echo "$(date +%s.%N) - $started < 7" | bc)" = 1 ]; do sleep 0.2; done
shot show.rgb && convert -size 640x480 -depth 8 rgb:show.rgb show.png
read -r stars logo < <(measure show.rgb)
[ "$stars" -ge 100 ]; check $? "starfield: $stars grey star pixels below the logo"
[ "$logo" -ge 2000 ]; check $? "logo: $logo coloured pixels in its 122 rows (every second column)"
press Escape
rc=124
for _ in $(seq 100); do kill -0 $wine_pid 2>/dev/null || break; sleep 0.1; done
wait $wine_pid; rc=$?
[ "$rc" -eq 0 ]; check $? "Esc ends the show with exit code 0 (got $rc)"
sleep 0.3; kill $rec_pid 2>/dev/null; wait $rec_pid 2>/dev/null
python3 - rec.wav <<'PY'
import math, struct, sys, wave
w = wave.open(sys.argv[1]); n = w.getnframes(); ch = w.getnchannels(); rate = w.getframerate()
s = struct.unpack('<%dh' % (n * ch), w.readframes(n))
loud = [i for i, v in enumerate(s) if abs(v) > 300]
seconds = (loud[-1] - loud[0]) / (rate * ch) if loud else 0.0
rms = math.sqrt(sum(v * v for v in s) / max(len(s), 1))
print("  music: %.1f s of sound, RMS %.0f" % (seconds, rms))
sys.exit(0 if seconds > 2.0 and rms > 100 else 1)
PY
check $? "music recorded from the sound server"
stamp "run with music done"

# --- 2. the windowed variant on the 32-bit desktop: 16-bit frames widened into the window
started=$(date +%s.%N)
timeout 120 wine "$EXE" --windowed --no-sound > run-windowed.log 2>&1 & wine_pid=$!
while [ "$(echo "$(date +%s.%N) - $started < 7" | bc)" = 1 ]; do sleep 0.2; done
shot windowed.rgb && convert -size 640x480 -depth 8 rgb:windowed.rgb windowed.png
read -r stars logo < <(measure windowed.rgb)
[ "$stars" -ge 100 ] && [ "$logo" -ge 2000 ]
check $? "windowed: $stars star pixels, $logo logo pixels in the window"
press Escape
for _ in $(seq 100); do kill -0 $wine_pid 2>/dev/null || break; sleep 0.1; done
wait $wine_pid; rc=$?
[ "$rc" -eq 0 ]; check $? "windowed: Esc ends it with exit code 0 (got $rc)"

# --- 3. no sound server: the set-up fails with a message box
kill "$pulse_pid" 2>/dev/null; wait "$pulse_pid" 2>/dev/null
timeout 120 wine "$EXE" > run2.log 2>&1 & wine_pid=$!
# The virtual desktop gives every top-level window an X window of the same title; the box's is
# "Quillon", the show's own window "Quillon DirectDraw Wrapper".
boxed=1
for _ in $(seq 300); do
  kill -0 $wine_pid 2>/dev/null || break
  xdotool search --name '^Quillon$' > /dev/null 2>&1 && { boxed=0; break; }
  sleep 0.1
done
check $boxed "a message box titled Quillon appears"
press Return
for _ in $(seq 100); do kill -0 $wine_pid 2>/dev/null || break; sleep 0.1; done
kill -0 $wine_pid 2>/dev/null && press Return
wait $wine_pid; rc=$?
[ "$rc" -eq 1 ]; check $? "Enter dismisses it and the exit code is 1 (got $rc)"
stamp "done: $failures failed check(s); files in $W"
[ $failures -eq 0 ]
