#!/usr/bin/env bash
# Builds the benchmarks (Release, in build-bench/) and runs every bench program, then
# prints one table of what they measured: operation, size, time, reference, ratio.
# Usage: bench/run.sh [repetitions]   (default 11; also KURVAN_BENCH_REPS)
# Only programs whose name matches KURVAN_BENCH_ONLY (a grep pattern) run when it is set.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
source "$here/tools/deps.sh"
ensure_packages cmake g++ make libbenchmark-dev
[ $# -gt 0 ] && export KURVAN_BENCH_REPS="$1"
build="$here/build-bench"
echo "Building the benchmarks in $build ..." >&2
log="$(mktemp)"
rows="$(mktemp)"
trap 'rm -f "$log" "$rows"' EXIT
if ! { cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKURVAN_BENCH=ON -DKURVAN_TESTS=OFF &&
       cmake --build "$build" -j2; } >"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi
for prog in "$build"/bench/bench_*; do
  [ -x "$prog" ] || continue
  name="$(basename "$prog")"
  [ -f "$here/bench/${name#bench_}.cpp" ] || continue  # left over from a removed benchmark
  if [ -n "${KURVAN_BENCH_ONLY:-}" ] && ! grep -q -- "$KURVAN_BENCH_ONLY" <<<"$name"; then continue; fi
  echo "== $name" >&2
  # Rows go to the table; everything else a program prints is shown as it comes.
  "$prog" | while IFS= read -r line; do
    if [[ "$line" == @row$'\t'* ]]; then printf '%s\n' "$line" >>"$rows"; else printf '%s\n' "$line" >&2; fi
  done || echo "bench: $name failed" >&2
done
echo
echo "Repetitions: ${KURVAN_BENCH_REPS:-11}, interleaved with their references; time median [min..max]."
if [ "${KURVAN_BENCH_CLOCK:-cpu}" = wall ]; then
  echo "Times on the wall clock (start-up: from the start of the process to the frame's last byte)."
else
  echo "Times are processor time, user and system (start-up: of the started process)."
fi
echo "Inputs restored and synced before every repetition: in the page cache and clean."
echo "Writes go to the page cache; nothing is synced."
awk -F'\t' '
  BEGIN { printf "%-24s %6s %27s  %-20s %27s %7s  %s\n", "operation", "size", "time median [min..max]", "reference", "reference time", "ratio", "goal" }
  {
    goal = ""
    # A goal with a unit bounds the time or size itself; without, the ratio.
    if ($12 ~ /[A-Za-z]$/) goal = sprintf("<= %s %s", $12, ($4 <= $12 + 0 ? "met" : "MISSED"))
    else if ($12 != "") goal = sprintf("<= %sx %s", $12, ($11 <= $12 + 0 ? "met" : "MISSED"))
    printf "%-24s %6s %9.2f [%6.2f..%6.2f] %-2s  %-20s %9.2f [%6.2f..%6.2f] %-2s %7.2f  %-12s%s\n",
           $2, $3, $4, $5, $6, $13, $7, $8, $9, $10, $13, $11, goal, ($14 != "" ? "  " $14 : "")
  }' "$rows"
