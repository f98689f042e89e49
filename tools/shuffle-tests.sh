#!/usr/bin/env bash
# Runs every unit test executable of a build tree (BUILD_DIR/tests/*/*_tests) once as a whole, its
# tests in a shuffled order, so that a test passing only after another one (through state the
# process keeps) fails here; CTest cannot see that, since it runs each test in its own process.
# The soak (soak_test) is left out: it holds one long test and CTest runs it already.
# Usage: tools/shuffle-tests.sh BUILD_DIR [SEED]   (default seed: a new one each run, printed)
# Exit status: 0 all passed, 1 an executable failed or timed out, 2 bad usage or no executables.
set -u
case "${1:-}" in
  -h|--help) sed -n '2,7p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
  '') echo "usage: tools/shuffle-tests.sh BUILD_DIR [SEED]" >&2; exit 2 ;;
esac
build=$1
seed=${2:-$(( (RANDOM << 15 | RANDOM) % 99999 + 1 ))}
case "$seed" in
  ''|*[!0-9]*|0|?????[0-9]*) echo "shuffle-tests.sh: SEED must be a whole number from 1 to 99999, not '$seed'" >&2; exit 2 ;;
esac
# A whole executable gets this long; CTest's own per-test limits are far below it.
limit=${SHUFFLE_TIMEOUT:-900}

mapfile -t executables < <(find "$build/tests" -mindepth 2 -maxdepth 2 -type f -perm -u+x -name '*_tests' 2>/dev/null | sort)
if [ "${#executables[@]}" -eq 0 ]; then
  echo "shuffle-tests.sh: no test executables under $build/tests (build the tree first)" >&2
  exit 2
fi
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

echo "== shuffled pass, seed $seed (repeat with: tools/shuffle-tests.sh $build $seed)"
printf '%-28s %-7s %8s  %s\n' "executable" "tests" "seconds" "result"
failed=()
for executable in "${executables[@]}"; do
  name=$(basename "$executable")
  log="$logs/$name.log"
  start=$(date +%s.%N)
  timeout "$limit" "$executable" --gtest_shuffle --gtest_random_seed="$seed" --gtest_brief=1 >"$log" 2>&1
  status=$?
  seconds=$(awk -v s="$start" -v e="$(date +%s.%N)" 'BEGIN { printf "%.1f", e - s }')
  count=$(sed -n 's/^\[==========\] \([0-9]*\) tests\{0,1\} from .* ran\..*/\1/p' "$log" | tail -n 1)
  if [ "$status" -eq 0 ]; then
    result=passed
  elif [ "$status" -eq 124 ]; then
    result="FAILED: still running after $limit s"
  elif [ "$status" -gt 128 ]; then
    result="FAILED: ended by signal $((status - 128))"
  else
    result="FAILED: status $status"
  fi
  printf '%-28s %-7s %8s  %s\n' "$name" "${count:--}" "$seconds" "$result"
  if [ "$status" -ne 0 ]; then
    failed+=("$name")
    # The failing tests and their messages; the whole log when gtest printed no summary.
    if grep -q '^\[  FAILED  \]' "$log"; then
      grep -E -B 12 '^\[  FAILED  \] [A-Za-z]' "$log" | grep -v '^--$' | head -n 60 | sed 's/^/    /'
    else
      tail -n 30 "$log" | sed 's/^/    /'
    fi
  fi
done
if [ "${#failed[@]}" -ne 0 ]; then
  echo "shuffle-tests.sh: FAILED in ${#failed[@]} of ${#executables[@]} executables with seed $seed: ${failed[*]}"
  exit 1
fi
echo "shuffle-tests.sh: all ${#executables[@]} executables passed with seed $seed"
