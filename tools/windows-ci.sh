#!/usr/bin/env bash
# CI job of the 32-bit Windows program: installs the cross compiler and Wine, cross-builds
# quillon.exe and the unit tests (preset "windows") and the archive, runs the unit tests under wine
# through CTest, then smoke-tests the show under Wine (tools/wine-smoke.sh).
# usage: tools/windows-ci.sh [--no-install]        run as root to install packages
set -euo pipefail
cd "$(dirname "$0")/.."
start=$(date +%s)
if [ "${1:-}" != "--no-install" ]; then
  tools/install-deps.sh windows
fi
JOBS=${JOBS:-$(nproc)}
timeout 1800 cmake --preset windows
timeout 2400 cmake --build build/windows -j "$JOBS"
echo "windows-ci: built build/windows/quillon.exe ($(stat -c %s build/windows/quillon.exe) bytes)"
# The archive make windows makes: quillon.exe, README.txt and LICENSE.txt.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/windows/CMakeCache.txt)
(cd build/windows && cpack -G ZIP >/dev/null)
archive=build/windows/quillon-$version-win32.zip
listing=$(cmake -E tar tf "$archive")
for file in quillon.exe README.txt LICENSE.txt; do
  grep -qxF "$file" <<<"$listing" || { echo "windows-ci: $archive lacks $file" >&2; exit 1; }
done
echo "windows-ci: made $archive ($(stat -c %s "$archive") bytes)"

# One private prefix for all test processes; a persistent wineserver spares each its start-up.
work=$(mktemp -d /tmp/quillon-wine-ci.XXXXXX)
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=
timeout 300 wineboot -i > "$work/wineboot.log" 2>&1 || { cat "$work/wineboot.log"; exit 1; }
wineserver -p || true  # stays up between the test processes; its own exit code says nothing
trap 'wineserver -k 2>/dev/null || true' EXIT
# A test that fails is run once more: under a loaded Wine a test process has crashed after its
# test had passed (the segmentation fault came at the process's exit, and the test passes alone).
timeout 1800 ctest --preset windows -j "$JOBS" --timeout 60 --repeat until-pass:2
wineserver -k || true
trap - EXIT

timeout 600 tools/wine-smoke.sh build/windows/quillon.exe "$work/smoke"
rm -rf "$work"
echo "windows-ci: done in $(( $(date +%s) - start )) s"
