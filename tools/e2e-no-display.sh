#!/usr/bin/env bash
# End-to-end check of the real program without a display it can reach: `quillon` must not run
# invisibly; it ends with exit code 1 and one line on stderr naming the display as the problem, and
# the X display it tried: none set (DISPLAY unset), or the DISPLAY value that cannot be reached.
# Nothing else reaches stderr (the X and sound libraries' own complaints are kept off it).
# Usage: tools/e2e-no-display.sh path/to/quillon
set -uo pipefail
program=${1:?usage: e2e-no-display.sh path/to/quillon}
errors=$(mktemp)
trap 'rm -f "$errors"' EXIT

# An X display number nobody serves here: no socket and no lock file.
unserved=""
for number in $(seq 90 199); do
  if [ ! -e "/tmp/.X11-unix/X$number" ] && [ ! -e "/tmp/.X$number-lock" ]; then
    unserved=":$number"
    break
  fi
done

# check NAME EXPECTED-TEXT ENVIRONMENT...: runs quillon with the environment and checks its line.
status=0
check() {
  local name=$1 expected=$2
  shift 2
  env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u QUILLON_DEBUG SDL_AUDIODRIVER=dummy "$@" \
    timeout 10 "$program" 2>"$errors" >/dev/null
  local code=$? lines
  lines=$(wc -l <"$errors")
  if [ "$code" != 1 ] || [ "$lines" != 1 ] || ! grep -q '^quillon: cannot open the display' "$errors" ||
     ! grep -qF -- "$expected" "$errors"; then
    echo "FAILED ($name): expected exit code 1 and one line 'quillon: cannot open the display...' naming" \
         "'$expected', got exit code $code and:" >&2
    sed 's/^/  /' "$errors" >&2
    status=1
    return
  fi
  echo "ok ($name): $(cat "$errors")"
}

check "no display set" "DISPLAY is not set"
if [ -n "$unserved" ]; then
  check "a display nobody serves" "DISPLAY=\"$unserved\"" DISPLAY="$unserved"
fi
exit "$status"
