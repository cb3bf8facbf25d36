#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
source tools/deps.sh
zorvane_ensure_packages "${ZORVANE_BUILD_PACKAGES[@]}" "${ZORVANE_TEST_PACKAGES[@]}" "${ZORVANE_DESKTOP_PACKAGES[@]}" \
  "${ZORVANE_PACKAGING_PACKAGES[@]}" "${ZORVANE_DEB_PACKAGES[@]}" "${ZORVANE_FUZZ_PACKAGES[@]}" \
  "${ZORVANE_FUSE_PACKAGES[@]}"
jobs=$(nproc)

# One phase a line.
zorvane_phase "Configuring (warnings are errors)"
zorvane_configure ci
zorvane_configure asan
zorvane_phase_run "Building" cmake --build --preset ci -j "$jobs"
# One clang build serves the sanitizer pass and the fuzzer.
zorvane_phase_run "Building with clang, AddressSanitizer and UndefinedBehaviorSanitizer" \
  cmake --build --preset asan -j "$jobs"

# The fuzzer keeps one core for its 30 s while the suite runs twice beside it.
zorvane_phase "Fuzzing the grid file for 30 s, meanwhile testing"
fuzz_log=build-asan/fuzzing.out
tools/run-fuzzer.sh >"$fuzz_log" 2>&1 &
fuzz=$!
# A failing step ends the fuzzer too, and waits for it to be gone.
trap 'status=$?; kill "$fuzz" 2>/dev/null && { wait "$fuzz" 2>/dev/null || true; }; exit $status' EXIT
# Each run's skips with their reasons, passed or failed.
tested=0
ctest --preset ci -j "$jobs" || tested=$?
zorvane_report_skips build-ci
[ "$tested" -eq 0 ]
zorvane_phase "Testing again under AddressSanitizer and UndefinedBehaviorSanitizer"
ctest --preset asan -j "$jobs" || tested=$?
zorvane_report_skips build-asan
[ "$tested" -eq 0 ]
zorvane_phase "Waiting for the fuzzer"
fuzz_status=0
wait "$fuzz" || fuzz_status=$?
trap - EXIT
grep -v '^ninja: no work to do' "$fuzz_log" || true
[ "$fuzz_status" -eq 0 ]
zorvane_phase "All tests passed"
