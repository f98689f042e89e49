#!/usr/bin/env bash
# Whole-process CPU time (user + system) of a WAV render by quillon-play, in each set of mixing
# loops the processor has and both rule sets, against libxmp's and libopenmpt's command-line
# players rendering the same module to a WAV file, all in the same rounds; prints the median and
# the least of each and the ratios peer time / quillon-play time (above 1: quillon-play is faster),
# of the medians and of the least times. On a machine shared with other work the least time is the
# steadier figure: disturbance only ever adds time.
# usage: tools/bench-loops.sh [-n ROUNDS] [-p path/to/quillon-play] [MODULE.xm ...]
# Default modules: ../shared/bench/stress32.xm and typical8.xm; default player: build/release.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=7
play=build/release/tools/play/quillon-play
while getopts "n:p:" option; do
  case $option in
    n) rounds=$OPTARG ;;
    p) play=$OPTARG ;;
    *) echo "usage: $0 [-n ROUNDS] [-p QUILLON_PLAY] [MODULE.xm ...]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -gt 0 ] || set -- ../shared/bench/stress32.xm ../shared/bench/typical8.xm
[ -x "$play" ] || { echo "$0: no $play (cmake --preset release && cmake --build build/release --target quillon-play)" >&2; exit 2; }
command -v xmp > /dev/null || { echo "$0: xmp is needed" >&2; exit 2; }
have_openmpt=0
command -v openmpt123 > /dev/null && have_openmpt=1
work=$(mktemp -d /tmp/quillon-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT

# CPU seconds (user + system) of one run of the command, from the kernel's accounting of the
# finished child (finer than time(1)'s hundredths). Only what the child used: the interpreter may
# have waited for children of its own before it started (a wrapper that picks the Python version
# does), and their time is in the same account.
cpu() {
  python3 -c '
import resource, subprocess, sys
def used():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime
before = used()
subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
print("%.4f" % (used() - before))' "$@"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
least() { sort -g | head -n 1; }

sets=""
for name in portable sse2 avx2 avx512; do
  if QUILLON_MIXER=$name "$play" -v --seconds 0.01 "${1}" -o "$work/probe.wav" 2>&1 | grep -q "the $name loops"; then
    sets="$sets $name"
  fi
done
echo "loops on this processor:$sets; $rounds rounds; CPU seconds (user + system), median / least"
printf '| module | rules | loops | quillon-play s | xmp s | openmpt123 s | xmp / ours | openmpt123 / ours |\n'
printf '|---|---|---|---|---|---|---|---|\n'
for module in "$@"; do
  base=$(basename "$module" .xm)
  # Every loop set must write the same bytes.
  reference=""
  for rules in design ft2; do
    for name in $sets; do
      QUILLON_MIXER=$name "$play" --replay "$rules" "$module" -o "$work/check.wav"
      sum=$(md5sum < "$work/check.wav")
      [ -n "$reference" ] || reference="$rules $sum"
      if [ "${reference%% *}" = "$rules" ] && [ "${reference#* }" != "$sum" ]; then
        echo "$0: $module, $rules rules: the $name loops write other bytes" >&2
        exit 1
      fi
    done
    reference=""
  done
  for rules in design ft2; do
    for name in $sets; do : > "$work/ours-$rules-$name"; done
  done
  : > "$work/xmp"; : > "$work/mpt"
  cpu xmp -q -i linear -o "$work/xmp.wav" "$module" > /dev/null  # warm-up
  for ((round = 0; round < rounds; ++round)); do
    for rules in design ft2; do
      for name in $sets; do
        QUILLON_MIXER=$name cpu "$play" --replay "$rules" "$module" -o "$work/out.wav" >> "$work/ours-$rules-$name"
      done
    done
    cpu xmp -q -i linear -o "$work/xmp.wav" "$module" >> "$work/xmp"
    if [ $have_openmpt = 1 ]; then
      cpu openmpt123 --batch --quiet --force --filter 2 --samplerate 44100 --no-float -o "$work/mpt.wav" "$module" >> "$work/mpt"
    fi
  done
  xmp_time=$(median < "$work/xmp")
  xmp_least=$(least < "$work/xmp")
  mpt_time=$([ $have_openmpt = 1 ] && median < "$work/mpt" || echo "")
  mpt_least=$([ $have_openmpt = 1 ] && least < "$work/mpt" || echo "")
  for rules in design ft2; do
    for name in $sets; do
      ours=$(median < "$work/ours-$rules-$name")
      ours_least=$(least < "$work/ours-$rules-$name")
      awk -v m="$base" -v r="$rules" -v l="$name" -v o="$ours" -v x="$xmp_time" -v p="$mpt_time" \
          -v ob="$ours_least" -v xb="$xmp_least" -v pb="$mpt_least" 'BEGIN {
        printf "| %s | %s | %s | %.3f / %.3f | %.3f / %.3f | %s | %.2f / %.2f x | %s |\n", m, r, l, o, ob, x, xb,
               (p == "" ? "-" : sprintf("%.3f / %.3f", p, pb)), x / o, xb / ob,
               (p == "" ? "-" : sprintf("%.2f / %.2f x", p / o, pb / ob)) }'
    done
  done
done
