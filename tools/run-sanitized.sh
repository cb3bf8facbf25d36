#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer in
# build-asan/ (the "asan" presets) and runs the test suite there, window tests
# on the offscreen platform. Any sanitizer report fails the test it came
# from, and so this script. Leaks are looked for in every test, the window
# tests too, with nothing suppressed: Qt on the offscreen platform leaves
# nothing behind that the leak checker reports. The packaging checks run in
# the ordinary build only: they look at the package's files, and an
# instrumented program is not the one that is shipped.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="$(nproc)"

cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"
