#!/bin/sh
# Builds the XM loader fuzz target with clang (libFuzzer, address and undefined-behaviour
# sanitizers) in build/fuzz, regenerates the seed corpus and fuzzes for SECONDS (default 60).
# Usage: tools/fuzz.sh [SECONDS]
set -eu
seconds=${1:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/fuzz"
corpus="$root/fuzz/corpus/xm"
work="$build/corpus"

CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDEMO_FUZZ=ON -DDEMO_SANITIZE=address,undefined \
    -DDEMO_WITH_SDL=OFF -DDEMO_BUILD_TESTS=OFF -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >/dev/null
cmake --build "$build" -j2 --target xm_fuzz xm_seeds

mkdir -p "$corpus" "$work"
"$build/fuzz/xm_seeds" "$corpus"
# New inputs go to the scratch corpus in the build tree; the checked-in seeds stay as generated.
"$build/fuzz/xm_fuzz" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$build/" "$work" "$corpus"
