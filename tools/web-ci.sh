#!/usr/bin/env bash
# CI job of the web pages: installs emcc, Node, Chromium and PulseAudio, builds the pages (make
# web), then in headless Chromium checks that index.html?frames=N leaves quillon-capture's frame N
# on its canvas, that player.html's quillonRender gives quillon-play's bytes by both rule sets,
# that player.html works as a person uses it (a file picked or dropped, play/pause, seek, rules,
# the WAV download equal to quillon-play's render), and that the live sound the show's page plays,
# recorded from a PulseAudio null sink, is the show's sound; and runs the bit-checking unit tests (golden renders and frames) compiled with
# emcc under Node. The native quillon-capture and quillon-play come from build/ci when it is
# configured (.ci/run builds it first), from build/release otherwise.
# usage: tools/web-ci.sh [--no-install] [--no-unit]    run as root to install packages
#   --no-unit   leave out the unit tests under Node (their emcc build takes most of the time)
set -euo pipefail
cd "$(dirname "$0")/.."
start=$(date +%s)
install=true
unit=true
for arg in "$@"; do
  case "$arg" in
    --no-install) install=false ;;
    --no-unit) unit=false ;;
    -h|--help) sed -n '2,11s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) echo "web-ci.sh: unknown argument '$arg'" >&2; exit 2 ;;
  esac
done
JOBS=${JOBS:-$(nproc)}
if $install; then
  tools/install-deps.sh web
  tools/install-deps.sh build
fi
export NODE_PATH=/usr/share/nodejs

# The pages.
timeout 600 cmake --preset web
timeout 1800 cmake --build --preset web -j "$JOBS"
for file in index.html player.html worklet.js quillon.js quillon.wasm player.js player.wasm; do
  [ -s "build/web/$file" ] || { echo "web-ci: build/web/$file is missing" >&2; exit 1; }
done
echo "web-ci: pages built in $(( $(date +%s) - start )) s"

# The native tools the pages are compared with.
if [ -f build/ci/CMakeCache.txt ]; then
  native=build/ci
else
  timeout 600 cmake --preset release
  native=build/release
fi
timeout 1800 cmake --build "$native" -j "$JOBS" --target quillon-capture quillon-play
capture=$native/tools/capture/quillon-capture
play=$native/tools/play/quillon-play

# Frames across the show's phases: the title, the logo's slide, the scroller, the cubes, and the
# second time round.
timeout 900 node tests/web/show-frames-test.js build/web "$capture" 1 60 130 300 600 800 1000 1150 1400
timeout 900 node tests/web/player-render-test.js build/web "$play" 30 resources/zorb01.xm examples/content/module.xm \
  fuzz/corpus/xm/effects-linear-packed.xm fuzz/corpus/xm/effects-amiga-unpacked.xm fuzz/corpus/xm/extended-linear.xm
timeout 300 node tests/web/player-ui-test.js build/web "$play" examples/content/module.xm fuzz/corpus/xm/effects-linear-packed.xm
if [ -x tests/web/live-sound-test.sh ]; then
  timeout 300 tests/web/live-sound-test.sh build/web "$capture"
fi

if $unit; then
  timeout 600 cmake --preset web-tests
  timeout 2400 cmake --build --preset web-tests -j "$JOBS"
  timeout 1800 ctest --preset web-tests -j "$JOBS" -R '^(GoldenRender|GoldenFrames)\.'
fi
echo "web-ci: done in $(( $(date +%s) - start )) s"
