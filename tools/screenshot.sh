#!/usr/bin/env bash
# Plays a few clicks in the built game on a virtual X display and saves a
# screenshot of its window, frame included, to docs/screenshot.png.
# With a scale (tools/screenshot.sh 2) the display is scaled by that factor
# and the screenshot goes to docs/screenshot@2x.png; the menu shot is made
# at scale 1 only.
set -euo pipefail
cd "$(dirname "$0")/.."
scale=${1:-1}
shot=docs/screenshot.png
[ "$scale" = 1 ] || shot=docs/screenshot@${scale}x.png
source tools/deps.sh
zorvane_ensure_packages "${ZORVANE_BUILD_PACKAGES[@]}" "${ZORVANE_SCREENSHOT_PACKAGES[@]}"

zorvane_configure default
cmake --build --preset default -j "$(nproc)" --target zorvane >/dev/null
mkdir -p docs

# A virtual display with a window manager, which draws the frame; the
# session harness ends both when the shots are taken.
if [ -z "${ZORVANE_IN_SESSION:-}" ]; then
  export ZORVANE_IN_SESSION=1
  exec /usr/bin/python3 tests/harness/session.py --x11 --screen "$((1024 * scale))x$((768 * scale))x24" --wm \
    -- "$0" "$@"
fi

game=
trap '[ -z "$game" ] || kill "$game" 2>/dev/null || true' EXIT

start=$(date +%s%N)
QT_SCALE_FACTOR=$scale ./build/src/app/zorvane &
game=$!
# Polled by hand: xdotool's own --sync waits in half-second steps.
until window=$(xdotool search --onlyvisible --name '^Zorvane by Quillmere$' 2>/dev/null | head -n 1) && [ -n "$window" ]; do
  kill -0 "$game" || { echo "The game did not start" >&2; exit 1; }
  sleep 0.01
done
echo "Window shown after $(( ($(date +%s%N) - start) / 1000000 )) ms"

# Cells 7, 13 and 19: a few lit crosses, the moves and the running clock.
# The menu bar (about 20 pixels) lies above the cells; aiming at a cell's
# middle leaves room for any height it has.
menu=22
for cell in 7 13 19; do
  row=$(( (cell - 1) / 5 )) column=$(( (cell - 1) % 5 ))
  xdotool mousemove --window "$window" $(( (184 + 87 * column + 40) * scale )) \
    $(( (menu + 88 + 87 * row + 40) * scale )) click 1
  sleep 0.3
done
xdotool mousemove $((1000 * scale)) $((750 * scale))
sleep 2.2

xdotool windowactivate --sync "$window" 2>/dev/null || true
scrot --overwrite --focused --border "$shot"
echo "Saved $shot"
[ "$scale" = 1 ] || exit 0

# The open Game menu, by its access key, over the top left of the window.
xdotool key --window "$window" alt+g
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$window")"
scrot --overwrite -a "$((X > 10 ? X - 10 : 0)),$((Y > 40 ? Y - 40 : 0)),420,330" docs/game-menu.png
xdotool key Escape
echo "Saved docs/game-menu.png"
