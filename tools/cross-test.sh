#!/usr/bin/env bash
# Builds the game and its tests for other Debian architectures with Debian's
# cross compilers and Qt's packages of that architecture, warnings as
# errors, and runs every test: i386 natively, the others under qemu-user.
#
#   tools/cross-test.sh ARCH...         in a fresh Debian 12 root (needs root;
#                                       ZORVANE_CROSS_RELEASE picks another)
#   tools/cross-test.sh --here ARCH...  on this machine, as it is
#
# ARCH is a Debian architecture: i386, armhf, arm64, s390x (big-endian) …
# Several share one root and one download. --here adds the architectures to
# this machine's dpkg and installs their packages; each build goes to
# build-cross-ARCH/. A test that cannot run under the emulator skips and says
# why; the skips are listed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

here=0
if [ "${1:-}" = --here ]; then
  here=1
  shift
fi
if [ $# -eq 0 ]; then
  echo "usage: $0 [--here] ARCH... (i386 armhf arm64 s390x …)" >&2
  exit 2
fi
if [ "$here" = 0 ]; then
  ZORVANE_ROOT_ARCHITECTURES="$*" exec tools/debian-root.sh "${ZORVANE_CROSS_RELEASE:-bookworm}" \
    tools/cross-test.sh --here "$@"
fi

source tools/deps.sh
# dpkg-architecture names each architecture's triplet and CPU.
zorvane_ensure_packages dpkg-dev
native=$(dpkg --print-architecture)
# An amd64 machine runs i386 programs itself, with no emulator.
runs_natively() {
  [ "$1" = "$native" ] || { [ "$1" = i386 ] && [ "$native" = amd64 ]; }
}
for arch in "$@"; do
  if [ "$arch" != "$native" ] && ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
    zorvane_phase "Adding the architecture $arch to dpkg"
    dpkg --add-architecture "$arch"
  fi
done

wanted=("${ZORVANE_CROSS_PACKAGES[@]}" "${ZORVANE_TEST_PACKAGES[@]}" "${ZORVANE_DESKTOP_PACKAGES[@]}"
        "${ZORVANE_PACKAGING_PACKAGES[@]}" "${ZORVANE_DEB_PACKAGES[@]}" "${ZORVANE_FUSE_PACKAGES[@]}")
for arch in "$@"; do
  wanted+=(crossbuild-essential-"$arch")
  for pkg in "${ZORVANE_CROSS_TARGET_PACKAGES[@]}"; do
    wanted+=("$pkg:$arch")
  done
done
zorvane_ensure_packages "${wanted[@]}"

failed=()
jobs=$(nproc)
for arch in "$@"; do
  triplet=$(dpkg-architecture -a"$arch" -qDEB_HOST_GNU_TYPE 2>/dev/null)
  multiarch=$(dpkg-architecture -a"$arch" -qDEB_HOST_MULTIARCH 2>/dev/null)
  cpu=$(dpkg-architecture -a"$arch" -qDEB_HOST_GNU_CPU 2>/dev/null)
  emulator=()
  if ! runs_natively "$arch"; then
    # qemu's name for the CPU; -L / finds the target's loader and libraries
    # where multiarch put them.
    case $cpu in
      i686) qemu=i386 ;;
      powerpc64le) qemu=ppc64le ;;
      *) qemu=$cpu ;;
    esac
    emulator=("-DCMAKE_CROSSCOMPILING_EMULATOR=qemu-$qemu-static;-L;/")
  fi
  dir=build-cross-$arch
  log=$(mktemp)
  zorvane_phase "Configuring for $arch ($triplet, warnings are errors)"
  # Qt's packages find their own architecture's libraries through pkg-config.
  PKG_CONFIG_LIBDIR=/usr/lib/$multiarch/pkgconfig:/usr/share/pkgconfig \
    cmake -S . -B "$dir" -G Ninja --fresh \
      -DCMAKE_SYSTEM_NAME=Linux -DCMAKE_SYSTEM_PROCESSOR="$cpu" \
      -DCMAKE_C_COMPILER="$triplet-gcc" -DCMAKE_CXX_COMPILER="$triplet-g++" \
      "${emulator[@]}" \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG" \
      -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >"$log" 2>&1 \
    || { cat "$log" >&2; rm -f "$log"; failed+=("$arch"); continue; }
  rm -f "$log"
  zorvane_phase_run "Building for $arch" cmake --build "$dir" -j "$jobs" || { failed+=("$arch"); continue; }
  zorvane_phase "Testing on $arch${emulator:+ under qemu-$qemu-static}"
  status=0
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" || status=$?
  echo "Skipped on $arch:"
  zorvane_report_skips "$dir" | sed 's/^/  /'
  [ "$status" -eq 0 ] || failed+=("$arch")
done
if [ ${#failed[@]} -gt 0 ]; then
  zorvane_phase "Failed on: ${failed[*]}"
  exit 1
fi
zorvane_phase "All tests passed on: $*"
