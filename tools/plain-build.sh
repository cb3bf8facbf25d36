#!/usr/bin/env bash
# Builds and tests as a plain CMake user does, with no preset: CMake's
# default generator (Unix Makefiles), default flags, in a folder of its own
# (default: out/), with any options given (CI turns off the precompiled
# headers, so that a file missing an include of its own fails here).
# The packages are test.sh's; the generator is the point.
#   tools/plain-build.sh [FOLDER [CMAKE_OPTION...]]
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-out}
shift $(($# > 0))
source tools/deps.sh
zorvane_ensure_packages "${ZORVANE_BUILD_PACKAGES[@]}" "${ZORVANE_TEST_PACKAGES[@]}" "${ZORVANE_DESKTOP_PACKAGES[@]}" \
  "${ZORVANE_PACKAGING_PACKAGES[@]}" "${ZORVANE_DEB_PACKAGES[@]}"
# Make builds one file at a time unless told otherwise.
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
unset CMAKE_GENERATOR
zorvane_phase_run "Configuring with CMake's default generator" cmake -S . -B "$out" "$@"
grep -x 'CMAKE_GENERATOR:INTERNAL=.*' "$out/CMakeCache.txt"
zorvane_phase_run "Building" cmake --build "$out"
zorvane_phase_run "Testing" ctest --test-dir "$out" --output-on-failure -j "$(nproc)"
zorvane_phase "All tests passed in the plain build"
