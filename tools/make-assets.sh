#!/bin/sh
# Regenerates the pictures in assets/ from tools/make-assets.py.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")

# The generator needs Debian's Pillow and numpy, so it runs under /usr/bin/python3
# rather than whatever python3 comes first on PATH.
missing=""
for pkg in python3-pil python3-numpy; do
    status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
    case "$status" in
        *"install ok installed"*) ;;
        *) missing="$missing $pkg" ;;
    esac
done

if [ -n "$missing" ]; then
    if [ "$(id -u)" -eq 0 ]; then
        as_root=""
    else
        as_root="sudo"
    fi
    export DEBIAN_FRONTEND=noninteractive
    $as_root apt-get update
    # sudo drops the environment, so pass the frontend explicitly.
    # shellcheck disable=SC2086
    $as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $missing
fi

exec /usr/bin/python3 "$here/make-assets.py" "$root/assets"
