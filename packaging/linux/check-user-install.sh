#!/usr/bin/env bash
# An install for one's own user, into a scratch home, and its uninstall:
#   check-user-install.sh CMAKE BUILD_DIR UNINSTALL_SCRIPT
# The program must be reachable from ~/.local/bin, which Debian puts on a
# user's PATH, and the uninstall must leave no file behind. As a component
# install it records its files apart, and the record of a real install
# from this build folder stays untouched.
set -euo pipefail
cmake=$1 build=$2 uninstall=$3
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
prefix=$home/.local
record=$build/installed-files-Unspecified.txt
rm -f "$record"

"$cmake" --install "$build" --prefix "$prefix" --component Unspecified >/dev/null
status=0
if [ "$(readlink -f "$prefix/bin/zorvane")" != "$prefix/games/zorvane" ] || [ ! -x "$prefix/games/zorvane" ]; then
    echo "~/.local/bin/zorvane does not lead to the installed program" >&2
    ls -l "$prefix/bin" >&2 || true
    status=1
fi
entry=$prefix/share/applications/io.github.zorvane.Zorvane.desktop
if ! grep -qx "Exec=$prefix/games/zorvane" "$entry"; then
    echo "the desktop entry does not start the installed program: $(grep '^Exec=' "$entry" || true)" >&2
    status=1
fi

"$cmake" -D RECORD="$record" -P "$uninstall" >/dev/null
left=$(find "$home" -type f -o -type l)
if [ -n "$left" ]; then
    echo "the uninstall left these behind:" >&2
    echo "$left" >&2
    status=1
fi
exit "$status"
