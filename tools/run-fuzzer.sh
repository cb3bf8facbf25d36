#!/usr/bin/env bash
# Builds the grid-file fuzzer with clang (ASan + UBSan) in build-fuzz/ and runs
# it for a while (default 30 s; ZORVANE_FUZZ_SECONDS overrides), seeded with
# the test fixtures and a file of one header repeated on every line; inputs
# may grow to 1 MB, toward what only large files do. Prints the executions
# and fails on any finding; a crash input is kept in build-fuzz/findings/.
# Skips (exit 0) when clang is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${ZORVANE_FUZZ_SECONDS:-30}"

if ! command -v clang++ >/dev/null; then
  echo "fuzz: clang++ not found, fuzzer not run"
  exit 0
fi

cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZORVANE_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build build-fuzz --target fuzz_gridfile -j "$(nproc)"

mkdir -p build-fuzz/corpus build-fuzz/findings build-fuzz/seeds
# The Grid section, then "[a]" on 800 lines: about 4 KB.
{
  printf '[Grid]\r\n0,0=1\r\n4,4=1\r\n'
  printf '[a]\r\n%.0s' $(seq 800)
} >build-fuzz/seeds/repeated-header.sav
log=build-fuzz/fuzz.log
status=0
ASAN_OPTIONS=detect_leaks=1:quarantine_size_mb=64 UBSAN_OPTIONS=print_stacktrace=1 \
  build-fuzz/fuzz/fuzz_gridfile -max_total_time="$seconds" -print_final_stats=1 \
    -max_len=1048576 -dict=fuzz/gridfile.dict -artifact_prefix=build-fuzz/findings/ \
    build-fuzz/corpus build-fuzz/seeds tests/core/data >"$log" 2>&1 || status=$?

runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n1)
corpus=$(find build-fuzz/corpus -type f | wc -l)
if [ "$status" -ne 0 ]; then
  tail -n 60 "$log" >&2
  echo "fuzz: FAILED after ${runs:-?} executions; input in build-fuzz/findings/" >&2
  exit 1
fi
echo "fuzz: ${runs:-?} executions in ${seconds} s, no findings (corpus: ${corpus} inputs)"
