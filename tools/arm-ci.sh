#!/usr/bin/env bash
# CI job of the 64-bit ARM build: installs the aarch64 cross compiler and qemu-user, cross-builds
# everything (preset "arm64", warnings as errors, no SDL) and runs the unit tests under qemu-user
# through CTest, the golden renders and frames included: they must give the bits recorded on x86-64.
# Left out: the tests that start quillon-play or other built programs as child processes (the
# installed library's example among them; the host cannot execute an aarch64
# program without binfmt_misc) and reliability_tests' whole-show runs (minutes under emulation;
# their arithmetic is the same code the golden tests run).
# usage: tools/arm-ci.sh [--no-install] [--golden]    run as root to install packages
#   --golden   build and run only the golden render and frame tests
set -euo pipefail
cd "$(dirname "$0")/.."
start=$(date +%s)
install=true
golden=false
for arg in "$@"; do
  case "$arg" in
    --no-install) install=false ;;
    --golden) golden=true ;;
    -h|--help) sed -n '2,9s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) echo "arm-ci.sh: unknown argument '$arg'" >&2; exit 2 ;;
  esac
done
if $install; then
  tools/install-deps.sh arm
fi
JOBS=${JOBS:-$(nproc)}
timeout 600 cmake --preset arm64
if $golden; then
  timeout 2400 cmake --build build/arm64 -j "$JOBS" --target audio_golden_tests show_run_tests
else
  timeout 2400 cmake --build build/arm64 -j "$JOBS"
fi
echo "arm-ci: built in $(( $(date +%s) - start )) s"

# aarch64 compilers fuse multiplies and adds unless told not to, which would change the bits:
# every project source must be compiled with -ffp-contract=off (GoogleTest's own need not be).
commands=build/arm64/compile_commands.json
unfused=$(awk '/"command":/ { command = $0 }
               /"file":/ { files++; if ($0 !~ /"\/usr\/src\/googletest\// && command !~ /-ffp-contract=off/) { print "  " $0 > "/dev/stderr"; n++ } }
               END { print (files > 0 ? n + 0 : -1) }' "$commands")
if [ "$unfused" -ne 0 ]; then
  echo "arm-ci: project sources compiled without -ffp-contract=off (or no $commands): $unfused" >&2
  exit 1
fi

if $golden; then
  timeout 1200 ctest --preset arm64 -j "$JOBS" -R '^(GoldenRender|GoldenFrames)\.'
else
  timeout 1800 ctest --preset arm64 -j "$JOBS" -LE soak \
    -E '^(PlayTool|FaultMatrix|LostSurfaces|PlaybackStress|reliability|content|check|library)\.'
fi
echo "arm-ci: done in $(( $(date +%s) - start )) s"
