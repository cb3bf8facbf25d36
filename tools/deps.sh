# Sourced by run.sh and test.sh: installs the Debian packages the project
# needs, and only when some are missing, so a ready machine pays nothing.

ZORVANE_BUILD_PACKAGES=(
  cmake g++ make pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-translations-l10n qt6-qpa-plugins libgl-dev
  fonts-wine fonts-dejavu-core
)
ZORVANE_TEST_PACKAGES=(
  xvfb xauth
  # Saved files keep their ACL and attributes: set and read back with the system tools.
  acl attr
  # The game read over the accessibility bus, and driven with real clicks.
  dbus-daemon at-spi2-core python3-pyatspi gir1.2-atspi-2.0 xdotool
  # The game on Qt's Wayland plugin inside a headless compositor.
  weston qt6-wayland
)
# Checks of the installed files, the Debian package and the Windows resources
# (windres needs a C preprocessor; plain cpp does).
ZORVANE_PACKAGING_PACKAGES=(
  desktop-file-utils appstream lintian dpkg-dev file python3
  binutils-mingw-w64-x86-64 cpp
)
# tools/screenshot.sh: a window manager for the frame, mouse clicks and the grab.
ZORVANE_SCREENSHOT_PACKAGES=(
  xvfb xauth openbox xdotool scrot
)
# The grid-file fuzzer (tools/run-fuzzer.sh): clang with libFuzzer and the
# sanitizer runtimes.
ZORVANE_FUZZ_PACKAGES=(
  clang libclang-rt-14-dev
)

zorvane_ensure_packages() {
  local missing=() pkg
  for pkg in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$pkg")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0

  local as_root=()
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "Need root or sudo to install: ${missing[*]}" >&2; return 1; }
    as_root=(sudo)
  fi
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${as_root[@]}" apt-get update -qq </dev/null
  "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null >/dev/null
}
