#!/usr/bin/env bash
# Fails when the sound engine's layers include upwards: the mixer (mixer/) includes nothing of the
# player, the wave output or the show; the player (player/) nothing of the wave output or the show.
# The wave output (audio/) sits on both. Usage: tools/check-engine-layers.sh [repository root]
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"
include='^[[:space:]]*#[[:space:]]*include[[:space:]]*"'
above() {  # folder, then the folders it must not include
  local folder=$1
  shift
  local pattern
  pattern="$include($(IFS='|'; echo "$*"))/"
  grep -rEn "$pattern" "$folder" --include='*.h' --include='*.cpp' || true
}
bad=$(above mixer player audio app show display engine3d library tools
      above player audio app show display engine3d library tools)
if [ -n "$bad" ]; then
  echo "includes from a lower layer of the sound engine to a higher one:" >&2
  printf '%s\n' "$bad" >&2
  exit 1
fi
echo "mixer/ includes no player/ or audio/ header; player/ includes no audio/ header"
