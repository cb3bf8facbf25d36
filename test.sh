#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
source tools/deps.sh
zorvane_ensure_packages "${ZORVANE_BUILD_PACKAGES[@]}" "${ZORVANE_TEST_PACKAGES[@]}" \
  "${ZORVANE_PACKAGING_PACKAGES[@]}"

cmake --preset ci >/dev/null
cmake --build --preset ci -j "$(nproc)"
ctest --preset ci -j "$(nproc)"
