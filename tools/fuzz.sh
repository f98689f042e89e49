#!/bin/sh
# Builds every fuzz target with clang (libFuzzer, address and undefined-behaviour sanitizers) in
# build/fuzz, regenerates the seed corpora in fuzz/corpus and fuzzes each target in turn for
# SECONDS (default 60). Per input: at most 10 s and no allocation above 64 MB; a process whose
# resident size passes 512 MB (libFuzzer's corpus and the sanitizers' bookkeeping included) fails too.
# Usage: tools/fuzz.sh [SECONDS] [TARGET...]   targets: xm object picture text (default: all)
# Exit status 0 when no target found anything; 1 otherwise (reproducers in build/fuzz/findings,
# and for each finding the report and the reproducer in base64 at the end of the output).
set -eu
case "${1:-}" in
  -h|--help) sed -n '2,6p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
esac
seconds=${1:-60}
case "$seconds" in
  ''|*[!0-9]*) echo "fuzz.sh: SECONDS must be a whole number, not '$seconds'" >&2; exit 2 ;;
esac
[ $# -gt 0 ] && shift
targets=${*:-xm object picture text}
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/fuzz"
seeds="$root/fuzz/corpus"
findings="$build/findings"

for kind in $targets; do
  case "$kind" in
    xm|object|picture|text) ;;
    *) echo "fuzz.sh: unknown target '$kind' (xm, object, picture, text)" >&2; exit 2 ;;
  esac
done

CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDEMO_FUZZ=ON -DDEMO_SANITIZE=address,undefined \
    -DDEMO_WITH_SDL=OFF -DDEMO_BUILD_TESTS=OFF -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >/dev/null
cmake --build "$build" -j2 --target xm_fuzz object_fuzz picture_fuzz scroll_text_fuzz fuzz_seeds
"$build/fuzz/fuzz_seeds" "$seeds"
mkdir -p "$findings"

# A small quarantine keeps the resident size near what the targets hold: with the default 256 MB,
# the sanitizer's own bookkeeping of the scroller's many small allocations grew a process that
# holds 2 MB for the show past 64 MB.
ASAN_OPTIONS=${ASAN_OPTIONS:-quarantine_size_mb=4:detect_leaks=1}
export ASAN_OPTIONS

failed=""
# Reproducers of earlier runs stay in $findings; only those newer than this mark are reported.
started="$build/.fuzz-started"
touch "$started"
for kind in $targets; do
  case "$kind" in
    xm) binary=xm_fuzz; maxLen=65536; dict="-dict=$root/fuzz/xm.dict" ;;
    object) binary=object_fuzz; maxLen=4096; dict="-dict=$root/fuzz/object.dict" ;;
    picture) binary=picture_fuzz; maxLen=16384; dict="-dict=$root/fuzz/picture.dict" ;;
    text) binary=scroll_text_fuzz; maxLen=1024; dict="" ;;
  esac
  # New inputs go to the scratch corpus in the build tree; the checked-in seeds and the
  # regression fixtures are read only.
  work="$build/corpus/$kind"
  mkdir -p "$work"
  set -- "$work" "$seeds/$kind"
  [ -d "$root/tests/data/fuzz/$kind" ] && set -- "$@" "$root/tests/data/fuzz/$kind"
  echo "== $binary: $seconds s"
  log="$build/$kind.log"
  # Each input takes milliseconds; the per-input limit catches hangs, not slow inputs, and is wide
  # enough that a loaded machine of two shared cores does not report a timeout for a normal input.
  # shellcheck disable=SC2086
  if ! "$build/fuzz/$binary" -max_total_time="$seconds" -max_len="$maxLen" -timeout=10 \
      -rss_limit_mb=512 -malloc_limit_mb=64 -print_final_stats=1 $dict \
      -artifact_prefix="$findings/$kind-" "$@" >"$log" 2>&1; then
    failed="$failed $kind"
  fi
  # Progress lines are many; the start, the end and any report are what a reader needs.
  grep -v -E '^#[0-9]+[[:space:]]+(NEW|REDUCE|pulse)' "$log" | grep -v '# Uses:' || true
done
if [ -n "$failed" ]; then
  # Repeated last, so the report survives when only the tail of a long log is kept.
  for kind in $failed; do
    echo "== $kind: report" >&2
    grep -E -A 12 '^(==[0-9]+==|ERROR|SUMMARY|.*runtime error|object file fuzz|.*out-of-memory|.*timeout|.*deadly signal)' \
        "$build/$kind.log" | head -n 40 >&2 || true
    find "$findings" -name "$kind-*" -newer "$started" | while read -r reproducer; do
      echo "== $kind: reproducer $(basename "$reproducer") ($(wc -c <"$reproducer") bytes), base64:" >&2
      head -c 4096 "$reproducer" | base64 >&2
    done
  done
  echo "fuzz.sh: findings in:$failed (see $findings)" >&2
  exit 1
fi
