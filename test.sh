#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
source tools/deps.sh
zorvane_ensure_packages "${ZORVANE_BUILD_PACKAGES[@]}" "${ZORVANE_TEST_PACKAGES[@]}" \
  "${ZORVANE_PACKAGING_PACKAGES[@]}" "${ZORVANE_DEB_PACKAGES[@]}" "${ZORVANE_FUZZ_PACKAGES[@]}"

# One phase a line.
zorvane_phase "Configuring (warnings are errors)"
cmake --preset ci >/dev/null
zorvane_phase_run "Building" cmake --build --preset ci -j "$(nproc)"
zorvane_phase_run "Fuzzing the grid file for 30 s (built with clang)" tools/run-fuzzer.sh
zorvane_phase_run "Testing" ctest --preset ci -j "$(nproc)"
zorvane_phase_run "Testing again under AddressSanitizer and UndefinedBehaviorSanitizer" tools/run-sanitized.sh
zorvane_phase "All tests passed"
