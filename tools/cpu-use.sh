#!/usr/bin/env bash
# Processor use of the running show: starts `quillon --windowed` on a private Xvfb display, lets it
# settle, then reads its user and system time from /proc/PID/stat over a measuring period and prints
# the share of one core it used. Four cases: with and without sound, shown and minimised (the
# minimised cases need a window manager; openbox is used when installed, else they are skipped).
# "With sound" uses the driver in SDL_AUDIODRIVER, by default SDL's "dummy" driver, which takes the
# music at the real rate without a sound device. Exits 1 when a case goes over the limit, 77 when
# Xvfb or xdotool is missing.
# Usage: tools/cpu-use.sh [--seconds N] [--max PERCENT] path/to/quillon
set -uo pipefail
seconds=10
max=5
while [ $# -gt 1 ]; do
  case "$1" in
    --seconds) seconds=$2; shift 2 ;;
    --max) max=$2; shift 2 ;;
    *) break ;;
  esac
done
program=${1:?usage: cpu-use.sh [--seconds N] [--max PERCENT] path/to/quillon}
title="Quillon DirectDraw Wrapper"
ticksPerSecond=$(getconf CLK_TCK)

for tool in Xvfb xdotool; do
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

Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(head -n1 "$work/display")"

# Minimising needs a window manager that honours the iconify request.
if command -v openbox >/dev/null 2>&1; then
  openbox --sm-disable >/dev/null 2>&1 &
  wm_pid=$!
  # Openbox is ready once it owns the screen's window manager selection (it sets this on the root).
  for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.1; done
fi

# utime + stime of a process, in clock ticks.
cpu_ticks() { awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$1/stat"; }
now() { date +%s.%N; }

# measure NAME MINIMISE(yes|no) ARGS...: prints one line, returns 1 when over the limit.
measure() {
  local name=$1 minimise=$2
  shift 2
  SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy} SDL_VIDEODRIVER=x11 "$program" --windowed "$@" >/dev/null 2>"$work/stderr" &
  show_pid=$!
  local window=""
  for _ in $(seq 100); do
    kill -0 "$show_pid" 2>/dev/null || fail "$name: quillon ended before its window appeared"
    window=$(xdotool search --onlyvisible --name "$title" 2>/dev/null | tail -n1)
    [ -n "$window" ] && break
    sleep 0.1
  done
  [ -n "$window" ] || fail "$name: no window titled '$title' appeared"
  if [ "$minimise" = yes ]; then
    xdotool windowminimize "$window" 2>/dev/null
    local hidden=""
    for _ in $(seq 50); do
      xwininfo -id "$window" 2>/dev/null | grep -q 'Map State: IsUnMapped' && { hidden=yes; break; }
      sleep 0.1
    done
    [ -n "$hidden" ] || fail "$name: the window did not get minimised"
  fi
  sleep 1  # settling: SDL's start-up and the first frames are not what is measured
  local ticks0 time0 ticks1 time1
  ticks0=$(cpu_ticks "$show_pid"); time0=$(now)
  sleep "$seconds"
  ticks1=$(cpu_ticks "$show_pid"); time1=$(now)
  kill -0 "$show_pid" 2>/dev/null || fail "$name: quillon ended while being measured"
  kill "$show_pid" 2>/dev/null
  wait "$show_pid" 2>/dev/null
  show_pid=""
  awk -v name="$name" -v t0="$ticks0" -v t1="$ticks1" -v s0="$time0" -v s1="$time1" -v hz="$ticksPerSecond" \
      -v max="$max" 'BEGIN {
        share = 100 * (t1 - t0) / hz / (s1 - s0)
        over = (share > max)
        printf "%-28s %6.1f %% of one core over %.1f s%s\n", name, share, s1 - s0, (over ? "  (over " max " %)" : "")
        exit over }'
}

status=0
measure "windowed, no sound" no --no-sound || status=1
measure "windowed, with sound" no || status=1
if [ -n "$wm_pid" ]; then
  measure "minimised, no sound" yes --no-sound || status=1
  measure "minimised, with sound" yes || status=1
else
  echo "minimised cases skipped: no window manager (openbox) installed"
fi
exit "$status"
