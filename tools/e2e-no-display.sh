#!/usr/bin/env bash
# End-to-end check of the real program without any display: `quillon` must not run invisibly;
# it ends with exit code 1 and one line on stderr naming the display as the problem.
# Usage: tools/e2e-no-display.sh path/to/quillon
set -uo pipefail
program=${1:?usage: e2e-no-display.sh path/to/quillon}
errors=$(mktemp)
trap 'rm -f "$errors"' EXIT
env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy timeout 10 "$program" 2>"$errors" >/dev/null
code=$?
lines=$(wc -l <"$errors")
if [ "$code" != 1 ] || [ "$lines" != 1 ] || ! grep -q '^quillon: cannot open the display' "$errors"; then
  echo "FAILED: expected exit code 1 and one line 'quillon: cannot open the display...', got exit code $code and:" >&2
  sed 's/^/  /' "$errors" >&2
  exit 1
fi
echo "ok: $(cat "$errors")"
