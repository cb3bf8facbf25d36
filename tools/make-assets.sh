#!/usr/bin/env bash
# Regenerates the pictures in assets/ from tools/make-assets.py.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")

source "$here/deps.sh"
zorvane_ensure_packages "${ZORVANE_ASSET_PACKAGES[@]}"

# Debian's Pillow and numpy are seen by /usr/bin/python3 only, not by
# whatever python3 comes first on PATH.
exec /usr/bin/python3 "$here/make-assets.py" "$root/assets"
