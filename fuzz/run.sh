#!/usr/bin/env bash
# Builds the fuzz targets (fuzz/*_fuzz.cpp, clang with libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) in build-fuzz/ and runs each for SECONDS (default 60).
# The corpus of each target grows in build-fuzz/corpus/<target> from run to run; a
# finding stops that target and leaves its input in build-fuzz/findings/.
#   fuzz/run.sh [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
source ./tools/deps.sh
ensure_packages cmake clang-14 libclang-rt-14-dev pkg-config
seconds="${1:-60}"
shift || true
build=build-fuzz
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 \
  -DKURVAN_FUZZ=ON -DKURVAN_TESTS=OFF >/dev/null
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for src in fuzz/*_fuzz.cpp; do targets+=("$(basename "$src" .cpp)"); done
fi
cmake --build "$build" -j2 --target help_file "${targets[@]}" >/dev/null
mkdir -p "$build/findings"
failed=0
for t in "${targets[@]}"; do
  corpus="$build/corpus/$t"
  mkdir -p "$corpus"
  (cd "$build" && KURVAN_FUZZ_SEEDS="corpus/$t" "./fuzz/$t")
  log="$build/findings/$t.log"
  if (cd "$build" && ASAN_OPTIONS=detect_leaks=0 "./fuzz/$t" -max_total_time="$seconds" -max_len=16384 \
        -timeout=10 -rss_limit_mb=1024 -artifact_prefix="findings/$t-" -print_final_stats=1 "corpus/$t") \
        >"$log" 2>&1; then
    echo "$t: $(grep -m1 -o 'Done [0-9]* runs in [0-9]* second(s)' "$log"), corpus $(ls "$corpus" | wc -l) inputs"
  else
    echo "$t: FINDING, see $log"
    tail -n 40 "$log"
    failed=1
  fi
done
exit $failed
