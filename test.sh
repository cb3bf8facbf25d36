#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
source tools/deps.sh
zorvane_ensure_packages "${ZORVANE_BUILD_PACKAGES[@]}" "${ZORVANE_TEST_PACKAGES[@]}" \
  "${ZORVANE_PACKAGING_PACKAGES[@]}"
zorvane_ensure_packages "${ZORVANE_FUZZ_PACKAGES[@]}" || echo "fuzz: clang could not be installed"

cmake --preset ci >/dev/null
cmake --build --preset ci -j "$(nproc)"
tools/run-fuzzer.sh # about 30 s of fuzzing the grid file, when clang is there
ctest --preset ci -j "$(nproc)"
