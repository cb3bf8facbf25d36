#!/usr/bin/env bash
# Installs what is missing, builds the game and starts it.
set -euo pipefail
cd "$(dirname "$0")"

# Without a display the game can only abort, so say so before minutes of
# installing and building. A platform chosen by hand (offscreen, vnc …) needs none.
zorvane_has_display() {
  case "${QT_QPA_PLATFORM:-}" in
    "" | xcb* | wayland*) ;;
    *) return 0 ;;
  esac
  [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ] && return 0
  local socket
  for socket in "${XDG_RUNTIME_DIR:-/nonexistent}"/wayland-*; do
    [ -S "$socket" ] && return 0
  done
  return 1
}
if ! zorvane_has_display; then
  {
    echo "run.sh: no display to show the game on (neither DISPLAY nor WAYLAND_DISPLAY is set)."
    echo "Run it from a desktop session or over ssh -X, or on a virtual display:"
    if command -v xvfb-run >/dev/null; then
      echo "  xvfb-run -a ./run.sh"
    else
      sudo=sudo\ ; [ "$(id -u)" -ne 0 ] || sudo=
      echo "  ${sudo}apt-get update && ${sudo}apt-get install --no-install-recommends xvfb xauth"
      echo "  xvfb-run -a ./run.sh"
    fi
  } >&2
  exit 1
fi

source tools/deps.sh
zorvane_ensure_packages "${ZORVANE_BUILD_PACKAGES[@]}"

# The game alone: the tests are test.sh's business. The tree is the one
# test.sh and the by-hand commands use, so either script reuses the other's work.
zorvane_phase "Configuring"
zorvane_configure default
zorvane_phase_run "Building the game" cmake --build --preset default --target zorvane -j "$(nproc)"
# A desktop names the window and gives it its icon from the game's desktop
# entry, which a build that is not installed has none of.
zorvane_entry_found() {
  local dir dirs
  IFS=: read -ra dirs <<<"${XDG_DATA_HOME:-$HOME/.local/share}:${XDG_DATA_DIRS:-/usr/local/share:/usr/share}"
  for dir in "${dirs[@]}"; do
    [ -e "$dir/applications/io.github.zorvane.Zorvane.desktop" ] && return 0
  done
  return 1
}
if ! zorvane_entry_found; then
  echo "The game is not installed, so the desktop may show it with a plain icon and under its id."
  echo "README.md, \"Its name and icon\", says how to install it for yourself and have both."
fi
zorvane_phase "Starting the game"
exec ./build/src/app/zorvane
