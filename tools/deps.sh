#!/usr/bin/env bash
# The Debian packages the project needs, installed only when some are missing,
# so a ready machine pays nothing. Sourced by run.sh, test.sh and the tools;
# run by hand, `tools/deps.sh build deb` installs the lists named. Needs bash.
if [ -z "${BASH_VERSION:-}" ]; then
  exec bash "$0" "$@"
fi

# libxkbcommon-dev: Qt's CMake files look for it and report its absence.
ZORVANE_BUILD_PACKAGES=(
  cmake g++ ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-translations-l10n qt6-qpa-plugins libgl-dev
  libxkbcommon-dev
  fonts-wine fonts-dejavu-core
)
ZORVANE_TEST_PACKAGES=(
  xvfb xauth
  # Saved files keep their ACL and attributes: set and read back with the system tools.
  acl attr
  # The game read over the accessibility bus, and driven with real clicks.
  dbus-daemon at-spi2-core python3-pyatspi gir1.2-atspi-2.0 xdotool
  # The game on Qt's Wayland plugin inside a headless compositor, and Qt's
  # platform interface, through which the test gives the window the focus.
  weston qt6-wayland qt6-base-private-dev
  # The game under the screen reader, which speaks through the speech server
  # into a null sound device; a window manager hands the window the focus.
  orca speech-dispatcher speech-dispatcher-espeak-ng espeak-ng openbox x11-utils dbus-bin
  # The dark style under the GTK theme that Qt recommends on GNOME.
  qt6-gtk-platformtheme
)
# The file store on the FUSE file systems players save to (the kernel may
# have no vfat, exfat, ntfs3 or NFS): each driver with the tool that makes
# its image; sshfs talks to the SFTP server through a pipe, with no network.
ZORVANE_FUSE_PACKAGES=(
  fuse3 fuse-overlayfs ntfs-3g bindfs exfat-fuse exfatprogs fusefat dosfstools
  sshfs openssh-sftp-server
)
# The game under GNOME's shell and KWin, and its file dialogs under the
# platform themes players have (KDE's for Qt 6 comes with Plasma 6 only).
# Apart from the other tests' list for their size; a cross build installs
# the themes for its target as well (ZORVANE_CROSS_TARGET_PACKAGES).
ZORVANE_DESKTOP_PACKAGES=(
  gnome-shell kwin-wayland qt6-gtk-platformtheme
)
# Qt 6's platform theme of KDE comes with Plasma 6 (Debian 13); the portal's
# is a plugin of its own before Qt 6.5 (Debian 12) and built in after.
if [ -r /etc/os-release ] && [ "$(. /etc/os-release && echo "${VERSION_ID:-}")" = 12 ]; then
  ZORVANE_DESKTOP_PACKAGES+=(qt6-xdgdesktopportal-platformtheme)
else
  ZORVANE_DESKTOP_PACKAGES+=(plasma-integration)
fi
# Checks of the installed files, the Debian package and the Windows resources
# (windres needs a C preprocessor; plain cpp does).
ZORVANE_PACKAGING_PACKAGES=(
  desktop-file-utils appstream lintian python3
  binutils-mingw-w64-x86-64 cpp
)
# tools/screenshot.sh: a window manager for the frame (xprop tells when it is
# up), mouse clicks and the grab, in the tests' session harness.
ZORVANE_SCREENSHOT_PACKAGES=(
  xvfb openbox x11-utils python3 xdotool scrot
)
# The grid-file fuzzer (tools/run-fuzzer.sh) and the sanitizer build it comes
# with: clang with libFuzzer and the sanitizer runtimes (the unversioned names
# follow each release's clang), llvm for llvm-symbolizer, without which the
# sanitizers can name no function (nor match a suppression by one), and
# clang's linker, which links the test programs of both test builds a few
# times faster than the default one.
ZORVANE_FUZZ_PACKAGES=(
  clang libclang-rt-dev llvm lld
)
# What CPack needs to make the Debian package: dpkg-shlibdeps finds its
# dependencies, with file telling it which files are programs.
ZORVANE_DEB_PACKAGES=(
  dpkg-dev file
)
# ctest -L standalone runs without display, bus or network, but calls the
# system's tools: the ACL and attribute tools of the file-store tests, the
# FUSE drivers they save on, the packaging checkers and CPack's.
ZORVANE_STANDALONE_PACKAGES=(
  acl attr "${ZORVANE_FUSE_PACKAGES[@]}" "${ZORVANE_PACKAGING_PACKAGES[@]}" "${ZORVANE_DEB_PACKAGES[@]}"
)
# tools/cross-test.sh: the build machine's side of a cross build (CMake,
# Qt's code generators, the fonts and translation built in, qemu-user for
# the tests, which also use the test and FUSE lists' servers and tools),
# each target architecture's compilers (crossbuild-essential-ARCH) and these
# packages of it.
ZORVANE_CROSS_PACKAGES=(
  cmake ninja-build pkg-config qt6-base-dev-tools
  qt6-translations-l10n fonts-wine fonts-dejavu-core
  qemu-user-static acl attr
)
# The platform themes are loaded into the test programs, so they are the
# target's; the desktops' compositors are this machine's (the desktop list).
ZORVANE_CROSS_TARGET_PACKAGES=(
  qt6-base-dev libgl-dev libxkbcommon-dev qt6-qpa-plugins qt6-base-private-dev qt6-wayland
  qt6-gtk-platformtheme
)
if [ -r /etc/os-release ] && [ "$(. /etc/os-release && echo "${VERSION_ID:-}")" = 12 ]; then
  ZORVANE_CROSS_TARGET_PACKAGES+=(qt6-xdgdesktopportal-platformtheme)
fi
# tools/debian-root.sh: a fresh minimal root of any Debian release.
ZORVANE_ROOT_PACKAGES=(
  mmdebstrap curl
)
# bench/startup.sh: callgrind counts the start-up on a virtual X display;
# Pillow makes the floor program's JPEG; fc-list tells the font set.
# bench/wakeups.sh: xdotool types the moves.
ZORVANE_BENCH_PACKAGES=(
  valgrind xvfb xauth python3-pil fontconfig xdotool
)
# bench/startup.sh --desktop-fonts: the font set of a desktop, about 1,900
# files. Downloaded and unpacked for the benchmark alone, never installed.
ZORVANE_BENCH_FONT_PACKAGES=(
  fonts-noto-core fonts-noto-cjk fonts-noto-extra fonts-noto-ui-core fonts-liberation2
)
# tools/make-assets.sh draws the pictures with Debian's Pillow and numpy.
ZORVANE_ASSET_PACKAGES=(
  python3-pil python3-numpy
)

# The lists to name on the command line, in the usage, the errors and the README.
zorvane_lists=(build test fuse desktop packaging deb standalone screenshot fuzz asset bench root cross)

# Prints a phase's name and the seconds since the script started.
zorvane_phase() {
  printf '==> %s  [%d s]\n' "$*" "$SECONDS"
}

# zorvane_phase_run NAME COMMAND...: a phase that is one command.
zorvane_phase_run() {
  zorvane_phase "$1"
  shift
  "$@"
}

# zorvane_report_skips BUILD_DIR: what the last ctest run there skipped, and
# why. ctest's summary names a skipped test but not its reason, which the
# test printed as "SKIP: REASON"; a passing test may have skipped some of its
# cases or parts too, printed by QtTest or the session harness as
# "SKIP   : CASE REASON".
zorvane_report_skips() {
  local log=$1/Testing/Temporary/LastTest.log
  [ -r "$log" ] || return 0
  awk '
    / Testing: / { test = $NF }
    /^SKIP: / { sub(/^SKIP: /, ""); whole[test] = $0 }
    /^SKIP   : / { sub(/^SKIP   : [A-Za-z_0-9]+::[A-Za-z_0-9]+(\([^)]*\))? /, ""); sub(/^SKIP   : /, ""); part[test ": " $0]++ }
    END {
      for (t in whole) printf "Skipped: %s: %s\n", t, whole[t]
      for (p in part) printf "Skipped inside a passing test (%d): %s\n", part[p], p
    }' "$log" | sort
}

# zorvane_configure PRESET: configures that preset's build tree. A tree that
# another generator made (an older checkout's) is made afresh, as CMake will
# not switch generators in place.
zorvane_configure() {
  local dir=build
  [ "$1" = default ] || dir=build-$1
  if [ -f "$dir/CMakeCache.txt" ] && ! grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' "$dir/CMakeCache.txt"; then
    cmake --preset "$1" --fresh >/dev/null
  else
    cmake --preset "$1" >/dev/null
  fi
}

zorvane_apt_lists_fresh() {
  [ -n "$(find /var/lib/apt/lists -maxdepth 1 -name '*_Packages*' -newermt '1 day ago' 2>/dev/null | head -n 1)" ]
}

# zorvane_tell_missing WHY PACKAGE...: names the missing packages and the
# command that installs them, for whoever can run it (WHY: no-sudo,
# no-terminal or refused).
zorvane_tell_missing() {
  local why=$1
  shift
  {
    echo "$(basename "$0"): these Debian packages are missing: $*"
    case $why in
      no-sudo) echo "sudo is not installed. Install them as root, or ask an administrator to:" ;;
      no-terminal)
        echo "There is no terminal to ask for the sudo password. Install them on a terminal with"
        echo "  sudo apt-get update && sudo apt-get install --no-install-recommends $*"
        echo "or, without sudo rights, ask an administrator to run as root:"
        ;;
      refused) echo "sudo refused (its reason is above). Ask an administrator to run as root:" ;;
    esac
    echo "  apt-get update && apt-get install --no-install-recommends $*"
    echo "and run $0 again."
  } >&2
}

zorvane_ensure_packages() {
  # One query for all: a ready machine's runs should start at once.
  local installed missing=() pkg
  # Under both names: a package of another architecture is asked for as NAME:ARCH.
  installed=$'\n'$(dpkg-query -W -f='${Status}|${Package}\n${Status}|${binary:Package}\n' "$@" 2>/dev/null || true)$'\n'
  for pkg in "$@"; do
    if [[ $installed != *$'\n'"install ok installed|$pkg"$'\n'* ]]; then
      case " ${missing[*]} " in *" $pkg "*) ;; *) missing+=("$pkg") ;; esac
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0

  local as_root=()
  if [ "$(id -u)" -ne 0 ]; then
    # sudo asks for the password on the terminal, not on standard input, so
    # what counts is whether there is one (or no password is needed).
    if ! command -v sudo >/dev/null; then
      zorvane_tell_missing no-sudo "${missing[@]}"
      return 1
    fi
    if ! sudo -n true 2>/dev/null && ! { : </dev/tty; } 2>/dev/null; then
      zorvane_tell_missing no-terminal "${missing[@]}"
      return 1
    fi
    as_root=(sudo)
  fi
  # sudo resets the environment, so the front end goes through env; the lock
  # timeout makes apt wait for another apt instead of failing.
  local apt=("${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -q
             -o DPkg::Lock::Timeout=900 -o Dpkg::Use-Pty=0 -o Dpkg::Progress-Fancy=0 -o APT::Color=0)

  zorvane_phase "Installing packages: ${missing[*]}"
  if [ ${#as_root[@]} -gt 0 ]; then
    echo "Installing as root through sudo; it may ask for your password."
    # Whether this user may use sudo at all shows only once the password is
    # given: asked here, a refusal is not taken for a failing apt.
    if ! sudo -n true 2>/dev/null && ! sudo -v; then
      zorvane_tell_missing refused "${missing[@]}"
      return 1
    fi
  fi
  # Old lists name package versions the mirror has dropped.
  local uris
  if ! zorvane_apt_lists_fresh || ! uris=$(apt-get --print-uris -qq install --no-install-recommends "${missing[@]}" 2>/dev/null); then
    echo "Updating the package lists"
    "${apt[@]}" update </dev/null || return 1
    uris=$(apt-get --print-uris -qq install --no-install-recommends "${missing[@]}") || return 1
  fi
  local count size
  count=$(apt-get -s install --no-install-recommends "${missing[@]}" 2>/dev/null | grep -c '^Inst ' || true)
  size=$(printf '%s\n' "$uris" | awk '{ s += $3 } END { printf(s < 1e6 ? "%.0f kB" : "%.0f MB", s < 1e6 ? s / 1e3 : s / 1e6) }')
  echo "With what they need: $count package$([ "$count" = 1 ] || echo s) to install, $size to download."
  local started=$SECONDS
  "${apt[@]}" install -y --no-install-recommends "${missing[@]}" </dev/null || return 1
  echo "Installed $count package$([ "$count" = 1 ] || echo s) in $((SECONDS - started)) s."
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -euo pipefail
  if [ $# -eq 0 ]; then
    echo "usage: $0 LIST...   installs what is missing of the lists named: ${zorvane_lists[*]}" >&2
    exit 2
  fi
  zorvane_wanted=()
  for zorvane_list in "$@"; do
    case " ${zorvane_lists[*]} " in
      *" $zorvane_list "*) ;;
      *)
        echo "$0: there is no list '$zorvane_list'; the lists are: ${zorvane_lists[*]}" >&2
        exit 2
        ;;
    esac
    zorvane_list="ZORVANE_${zorvane_list^^}_PACKAGES[@]"
    zorvane_wanted+=("${!zorvane_list}")
  done
  zorvane_ensure_packages "${zorvane_wanted[@]}"
  echo "All ${#zorvane_wanted[@]} packages of $* are installed."
fi
