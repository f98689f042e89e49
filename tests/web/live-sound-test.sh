#!/usr/bin/env bash
# The show's live sound: index.html played in headless Chromium into a PulseAudio null sink,
# recorded from its monitor with parec, equals quillon-capture's sound from the first sample that
# is not silence, over 8 s (the recording starts before the page, so it is aligned there).
# usage: tests/web/live-sound-test.sh SITE_DIR QUILLON_CAPTURE
set -euo pipefail
site=$1
capture=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
export XDG_RUNTIME_DIR=$work/runtime HOME=$work/home
mkdir -p "$XDG_RUNTIME_DIR" "$HOME"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

pulseaudio --daemonize=no --exit-idle-time=-1 --disallow-exit -n \
  --load="module-native-protocol-unix" \
  --load="module-null-sink sink_name=record rate=44100 format=s16le channels=2" \
  --load="module-always-sink" >"$work/pulse.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  pactl info >/dev/null 2>&1 && break
  sleep 0.1
done
pactl info >/dev/null || { echo "live-sound: PulseAudio did not start" >&2; cat "$work/pulse.log" >&2; exit 1; }
pactl set-default-sink record

parec -d record.monitor --raw --format=s16le --rate=44100 --channels=2 >"$work/recorded.raw" &
pids+=($!)
"$capture" --frames 800 --audio "$work/expected.wav" >/dev/null 2>&1
PULSE_SERVER="unix:$XDG_RUNTIME_DIR/pulse/native" node "$here/live-sound-play.js" "$site" 12
kill "${pids[1]}"
node "$here/compare-sound.js" "$work/expected.wav" "$work/recorded.raw" 8
