#!/usr/bin/env bash
# Runs a command on this commit in a fresh minimal Debian root, as a newcomer
# who follows the README would: only git, sudo and ca-certificates are there,
# so a package the scripts forget to install fails the run.
#
#   tools/debian-root.sh RELEASE [COMMAND...]
#
# RELEASE is a Debian suite or code name (bookworm, trixie, testing …);
# COMMAND runs as root in the clone, with no display and no standard input
# (default: ./test.sh). The root comes from the archive this machine's apt
# uses, is made in a temporary folder (ZORVANE_ROOTS, default /var/tmp) and
# removed after the run, with every mount undone; ZORVANE_KEEP_ROOT=1 keeps it for a look inside,
# and ZORVANE_MIRROR_ANY_AGE=1 accepts a mirror's expired Release files.
# ZORVANE_ROOT_ARCHITECTURES (say "i386 s390x") adds foreign architectures to
# the root's dpkg, and then the updates and security suites are used only
# where they serve each of them: a library of two architectures must have
# one version (Debian 12's security suite has no s390x).
# Needs root, for chroot and the mounts.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -lt 1 ]; then
  echo "usage: $0 RELEASE [COMMAND...]" >&2
  exit 2
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "$0: needs root (chroot and mounts); try: sudo $0 $*" >&2
  exit 1
fi
release=$1
shift
[ $# -gt 0 ] || set -- ./test.sh

source tools/deps.sh
zorvane_ensure_packages "${ZORVANE_ROOT_PACKAGES[@]}"

# The archive this machine's own apt uses (sources.list or deb822 .sources
# files alike), and its security archive: by the label of their Release
# files, or before the lists are fetched, by the suite's name.
codename=$(. /etc/os-release 2>/dev/null && echo "${VERSION_CODENAME:-}")
targets=$(apt-get indextargets --format '$(LABEL) $(RELEASE) $(REPO_URI)' 'Created-By: Packages' 2>/dev/null || true)
mirror=$(awk -v c="$codename" '$1 == "Debian" || ($2 == c && c != "") { print $NF; exit }' <<<"$targets")
security=$(awk '$1 == "Debian-Security" || $2 ~ /-security$/ { print $NF; exit }' <<<"$targets")
if [ -z "$mirror" ]; then
  {
    echo "$0: this machine's apt names no Debian archive to make the root from."
    echo "Add one to /etc/apt/sources.list or /etc/apt/sources.list.d/ (a .list or .sources file),"
    echo "run apt-get update, and try again."
  } >&2
  exit 1
fi
mirror=${mirror%/}
# Where the machine names no security archive, the mirror's sibling, if it has one.
security=${security:-${mirror%/debian}/debian-security}
security=${security%/}

# A release's updates and security suites where the mirror has them
# (testing has its security suite only).
architectures=(${ZORVANE_ROOT_ARCHITECTURES:-})
suite_exists() {
  curl -fsI "$1/dists/$2/InRelease" >/dev/null 2>&1 || return 1
  local arch
  for arch in "${architectures[@]}"; do
    curl -fsI "$1/dists/$2/main/binary-$arch/Release" >/dev/null 2>&1 || return 1
  done
}
sources=("deb $mirror $release main")
suite_exists "$mirror" "$release-updates" && sources+=("deb $mirror $release-updates main")
suite_exists "$security" "$release-security" && sources+=("deb $security $release-security main")

work=$(mktemp -d "${ZORVANE_ROOTS:-/var/tmp}/zorvane-$release.XXXXXX")
root=$work/root
child=
# Runs a command in the background and waits for it, so that a signal to this
# script is handled at once and ends the command by its process id.
in_child() {
  "$@" &
  child=$!
  local status=0
  wait "$child" || status=$?
  child=
  return "$status"
}
cleanup() {
  local status=$?
  trap - EXIT INT TERM
  if [ -n "$child" ] && kill -0 "$child" 2>/dev/null; then
    # unshare ignores SIGTERM while it waits for its command; killed, it
    # takes the whole process namespace with it.
    kill -TERM "$child" 2>/dev/null || true
    local tenths=0
    while kill -0 "$child" 2>/dev/null && [ "$tenths" -lt 50 ]; do
      sleep 0.1
      tenths=$((tenths + 1))
    done
    kill -KILL "$child" 2>/dev/null || true
    wait "$child" 2>/dev/null || true
  fi
  # The runner's mounts live in its own namespace and end with it; a mount
  # still seen here would keep files of the host busy, so it is undone first.
  local mount
  for mount in $(findmnt -rn -o TARGET | grep -F "$root/" | sort -r); do
    umount -l "$mount" || true
  done
  if [ "${ZORVANE_KEEP_ROOT:-0}" = 1 ]; then
    echo "debian-root: the root stays in $root"
  else
    rm -rf --one-file-system "$work"
  fi
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

zorvane_phase "Making a minimal Debian $release root from $mirror"
# dpkg need not sync what it unpacks into a root that is thrown away.
options=(--dpkgopt=force-unsafe-io)
if [ ${#architectures[@]} -gt 0 ]; then
  options+=(--architectures="$(dpkg --print-architecture),$(IFS=,; echo "${architectures[*]}")")
fi
# A mirror that is a snapshot serves a testing whose Release file has
# expired (it is valid for a week); its signature is still checked.
if [ "${ZORVANE_MIRROR_ANY_AGE:-0}" = 1 ]; then
  options+=(--aptopt='Acquire::Check-Valid-Until "false"')
fi
log=$work/mmdebstrap.log
if ! in_child mmdebstrap --variant=minbase --include=git,sudo,ca-certificates \
    "${options[@]}" "$release" "$root" "${sources[@]}" >"$log" 2>&1; then
  {
    echo "$0: mmdebstrap could not make the root; the end of its log:"
    tail -n 15 "$log" | sed 's/^/  /'
    if grep -qiE 'expired|Valid-Until' "$log"; then
      echo "The mirror's Release file has expired (a snapshot mirror, or a testing not updated for a"
      echo "week). ZORVANE_MIRROR_ANY_AGE=1 accepts it; its signature is still checked:"
      echo "  sudo ZORVANE_MIRROR_ANY_AGE=1 $0 $release$(printf ' %q' "$@")"
    fi
  } >&2
  exit 1
fi
echo "Debian $(cat "$root/etc/debian_version"), $(chroot "$root" dpkg-query -W -f='.\n' | wc -l) packages"

# This commit, as a fresh clone: what is not committed does not count.
git clone --quiet --no-hardlinks . "$root/root/zorvane"
git -C "$root/root/zorvane" checkout --quiet --detach "$(git rev-parse HEAD)"

zorvane_phase "Running in the root: $*"
# A mount and process namespace of its own: the mounts never show on the
# host, and when the command ends the kernel ends every process it left.
inside=$(cat <<'INSIDE'
set -euo pipefail
root=$1
shift
mount -t proc proc "$root/proc"
mount -t sysfs sysfs "$root/sys"
mount -t tmpfs -o mode=755,size=64m tmpfs "$root/dev"
for node in null zero full random urandom tty; do
  touch "$root/dev/$node"
  mount --bind "/dev/$node" "$root/dev/$node"
done
# The file store's tests mount FUSE file systems where the machine can.
if [ -c /dev/fuse ]; then
  touch "$root/dev/fuse"
  mount --bind /dev/fuse "$root/dev/fuse"
fi
ln -s /proc/self/fd "$root/dev/fd"
ln -s /proc/self/fd/0 "$root/dev/stdin"
ln -s /proc/self/fd/1 "$root/dev/stdout"
ln -s /proc/self/fd/2 "$root/dev/stderr"
mkdir "$root/dev/pts" "$root/dev/shm"
mount -t devpts -o newinstance,ptmxmode=0666 devpts "$root/dev/pts"
ln -s pts/ptmx "$root/dev/ptmx"
mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
mount -t tmpfs -o mode=1777 tmpfs "$root/tmp"
mount -t tmpfs -o mode=755 tmpfs "$root/run"
cp -L /etc/resolv.conf "$root/etc/resolv.conf"
cd "$root/root/zorvane"
exec chroot "$root" env -i HOME=/root LANG=C.UTF-8 TERM=dumb \
  PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  bash -c 'cd /root/zorvane && exec "$@"' bash "$@" </dev/null
INSIDE
)
status=0
in_child unshare --mount --pid --fork --kill-child=SIGKILL --propagation private -- \
  bash -c "$inside" bash "$root" "$@" </dev/null || status=$?
zorvane_phase "Done in Debian $release (status $status)"
exit "$status"
