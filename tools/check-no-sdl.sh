#!/usr/bin/env bash
# Fails when a source file outside platform/sdl2/ includes an SDL header: only the SDL backend may
# know that SDL exists. Usage: tools/check-no-sdl.sh [repository root]
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"
pattern='^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](SDL2/)?SDL[^">]*[">]'
bad=$(grep -rEn "$pattern" --include='*.h' --include='*.hpp' --include='*.cpp' --include='*.cc' --include='*.c' \
        --exclude-dir=build --exclude-dir=.git . | grep -v '^\./platform/sdl2/' || true)
if [ -n "$bad" ]; then
  echo "SDL headers included outside platform/sdl2/:" >&2
  printf '%s\n' "$bad" >&2
  exit 1
fi
echo "no SDL header outside platform/sdl2/"
