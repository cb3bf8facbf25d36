#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer in
# build-asan/ (the "asan" presets) and runs the test suite there, window tests
# on the offscreen platform. Any sanitizer report fails the test it came
# from, and so this script. Leaks are looked for in every test, the window
# tests too; tools/lsan-suppressions.txt names the few that libraries the game
# uses leave at exit (Qt's glyph cache, the Wayland client), none of ours.
# strndup is not intercepted: the sanitizer's own interceptor reads a byte past
# the strings that xkbcommon hands it when Qt connects to an X server, which
# would stop every test on a real display. The packaging checks run in
# the ordinary build only: they look at the package's files, and an
# instrumented program is not the one that is shipped.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="$(nproc)"

source tools/deps.sh
zorvane_configure asan
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"
