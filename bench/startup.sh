#!/usr/bin/env bash
# Start-up benchmark, run by hand: the game's own start-up (bench_startup,
# which runs what main runs) against a floor program with the same window
# (bench_floor), each ended at its first idle moment after the first paint.
# Counts instructions with callgrind and reads the peak memory (VmHWM) from a
# run without valgrind; prints the medians of RUNS runs (default 5), their
# ratios and the instructions by shared object.
#
# Runs on Xvfb, so both programs take the real X11 path (connection, window
# mapping, expose, shared-memory backing store) that a desktop gives them;
# the offscreen platform would leave all of that out. No window manager, so
# nothing else answers the window between runs.
#
# Installs what it needs (valgrind, xvfb, xauth, and python3-pil for the
# floor's JPEG) through tools/deps.sh.
#
# With --desktop-fonts both programs see a desktop's font set on top of the
# machine's: the packages of ZORVANE_BENCH_FONT_PACKAGES, downloaded once and
# unpacked under build/bench/desktop-fonts (not installed, so the machine's
# own fonts stay as they are), through bench/desktop-fonts.conf.
#
#   bench/startup.sh [--desktop-fonts] [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
desktop_fonts=
if [ "${1:-}" = --desktop-fonts ]; then
  desktop_fonts=1
  shift
fi
runs=${1:-5}

if [ -z "${ZORVANE_IN_XVFB:-}" ]; then
  source tools/deps.sh
  zorvane_ensure_packages "${ZORVANE_BUILD_PACKAGES[@]}" "${ZORVANE_BENCH_PACKAGES[@]}"
  zorvane_configure default
  cmake --build --preset default --target bench_startup bench_floor -j 2 >/dev/null
  if [ -n "$desktop_fonts" ]; then
    fonts=build/bench/desktop-fonts
    if [ ! -f "$fonts/unpacked" ]; then
      rm -rf "$fonts"
      mkdir -p "$fonts/debs"
      zorvane_phase "Downloading ${ZORVANE_BENCH_FONT_PACKAGES[*]}"
      if ! (cd "$fonts/debs" && apt-get download -q "${ZORVANE_BENCH_FONT_PACKAGES[@]}" >/dev/null); then
        echo "$0: could not download the fonts; an 'apt-get update' may help" >&2
        exit 1
      fi
      for deb in "$fonts"/debs/*.deb; do
        dpkg-deb -x "$deb" "$fonts"
      done
      rm -rf "$fonts/debs"
      touch "$fonts/unpacked"
    fi
    export FONTCONFIG_FILE=$PWD/bench/desktop-fonts.conf
  fi
  export ZORVANE_IN_XVFB=1
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi

jpeg=build/bench/floor-background.jpg
# The game's background as an ordinary photograph JPEG.
[ -f "$jpeg" ] || /usr/bin/python3 -c "
import sys
from PIL import Image
Image.open(sys.argv[1]).save(sys.argv[2], quality=90)" assets/background.png "$jpeg"

# The font set the runs see, as fontconfig lists it; fontconfig goes on
# without a configuration it cannot read, and so must the runs not.
if command -v fc-list >/dev/null; then
  if fc-list 2>&1 >/dev/null | grep -q .; then
    fc-list >/dev/null
    echo "$0: fontconfig does not read its configuration${FONTCONFIG_FILE:+ $FONTCONFIG_FILE}" >&2
    exit 1
  fi
  echo "Fonts: $(fc-list | wc -l) faces${FONTCONFIG_FILE:+ (through $FONTCONFIG_FILE)}"
fi

results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT
game=(build/bench/bench_startup)
floor=(build/bench/bench_floor "$jpeg")

# Once each beforehand, so font and shader caches are as warm as they will be.
"${game[@]}" 2>/dev/null || true
"${floor[@]}" 2>/dev/null || true
for i in $(seq "$runs"); do
  for name in game floor; do
    declare -n command=$name
    "${command[@]}" 2>"$results/$name.$i.status"
    valgrind --tool=callgrind --callgrind-out-file="$results/$name.$i.callgrind" "${command[@]}" \
      >/dev/null 2>&1
  done
done
/usr/bin/python3 bench/startup_report.py "$results"
