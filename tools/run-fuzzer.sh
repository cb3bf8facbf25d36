#!/usr/bin/env bash
# Runs the grid-file fuzzer for a while (default 30 s; ZORVANE_FUZZ_SECONDS
# overrides), seeded with the test fixtures and a file of one header repeated
# on every line; inputs may grow to 1 MB, toward what only large files do.
# Prints the executions and fails on any finding; a crash input is kept in
# build-asan/fuzzing/findings/. The fuzzer is part of the sanitizer build (the
# "asan" presets, clang), which this builds as far as the fuzzer needs.
# Skips (exit 0) when clang is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${ZORVANE_FUZZ_SECONDS:-30}"

if ! command -v clang++ >/dev/null; then
  echo "fuzz: clang++ not found, fuzzer not run"
  exit 0
fi

source tools/deps.sh
zorvane_configure asan
cmake --build --preset asan --target fuzz_gridfile -j "$(nproc)"

work=build-asan/fuzzing
mkdir -p $work/corpus $work/findings $work/seeds
# The Grid section, then "[a]" on 800 lines: about 4 KB.
{
  printf '[Grid]\r\n0,0=1\r\n4,4=1\r\n'
  printf '[a]\r\n%.0s' $(seq 800)
} >$work/seeds/repeated-header.sav
log=$work/fuzz.log
status=0
# In the background, so that a signal to this script (test.sh's exit trap)
# is handled at once and ends the fuzzer with it.
ASAN_OPTIONS=detect_leaks=1:quarantine_size_mb=64 UBSAN_OPTIONS=print_stacktrace=1 \
  build-asan/fuzz/fuzz_gridfile -max_total_time="$seconds" -print_final_stats=1 \
    -max_len=1048576 -dict=fuzz/gridfile.dict -artifact_prefix=$work/findings/ \
    $work/corpus $work/seeds tests/gridfile/data >"$log" 2>&1 &
fuzzer=$!
trap 'kill "$fuzzer" 2>/dev/null; wait "$fuzzer" 2>/dev/null || true; exit 143' TERM INT HUP
wait "$fuzzer" || status=$?
trap - TERM INT HUP

runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n1)
corpus=$(find $work/corpus -type f | wc -l)
if [ "$status" -ne 0 ]; then
  tail -n 60 "$log" >&2
  echo "fuzz: FAILED after ${runs:-?} executions; input in $work/findings/" >&2
  exit 1
fi
echo "fuzz: ${runs:-?} executions in ${seconds} s, no findings (corpus: ${corpus} inputs)"
