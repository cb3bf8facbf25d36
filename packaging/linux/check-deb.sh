#!/usr/bin/env bash
# The Debian package, built and checked without installing anything:
#   check-deb.sh build DIR CPACK CPACK_CONFIG   build it afresh into DIR
#   check-deb.sh lintian DIR                    Debian's checks, warnings fail
#   check-deb.sh run DIR                        unpack it and start the game
set -euo pipefail

mode=$1 dir=$2
app_id=io.github.zorvane.Zorvane

if [ "$mode" = build ]; then
    rm -rf "$dir"
    exec "$3" -G DEB --config "$4" -B "$dir"
fi

shopt -s nullglob
debs=("$dir"/zorvane_*.deb)
if [ ${#debs[@]} -ne 1 ]; then
    echo "expected one zorvane_*.deb in $dir, found ${#debs[@]}" >&2
    exit 1
fi
deb=${debs[0]}

case $mode in
lintian)
    exec lintian --display-info --fail-on error,warning "$deb"
    ;;
run)
    root=$(mktemp -d)
    trap 'rm -rf "$root"' EXIT
    dpkg-deb -x "$deb" "$root"

    missing=0
    for f in usr/games/zorvane \
             "usr/share/applications/$app_id.desktop" \
             "usr/share/metainfo/$app_id.metainfo.xml" \
             usr/share/icons/hicolor/{16x16,32x32,48x48,64x64,128x128,256x256}/apps/"$app_id.png" \
             usr/share/man/man6/zorvane.6.gz \
             usr/share/doc/zorvane/{copyright,changelog.Debian.gz}; do
        [ -f "$root/$f" ] || { echo "missing from the package: /$f" >&2; missing=1; }
    done
    [ "$missing" -eq 0 ] || exit 1
    exec_line=$(grep '^Exec=' "$root/usr/share/applications/$app_id.desktop")
    if [ "$exec_line" != "Exec=/usr/games/zorvane" ]; then
        echo "the desktop entry does not start the packaged binary: $exec_line" >&2
        exit 1
    fi

    # Wayland launchers pair the window with its entry by the name the program
    # gives Qt, a UTF-16 string literal in the binary, ended by a zero, in the
    # machine's byte order. Looked for as such: strings(1) joins it to
    # whatever printable bytes the linker happened to put before it.
    if ! python3 -c 'import sys
name, data = sys.argv[1], open(sys.argv[2], "rb").read()
sys.exit(not any((name + "\0").encode(code) in data for code in ("utf-16-le", "utf-16-be")))' \
        "$app_id" "$root/usr/games/zorvane"; then
        echo "the program does not name its desktop entry $app_id" >&2
        exit 1
    fi

    # The game takes no arguments and has no quit switch, so it gets SIGTERM once
    # it has had time to come up; any earlier end (a missing library or plugin,
    # a crash, a fatal Qt message) shows as another status.
    # A cross build's game runs under the emulator its tests name.
    read -ra emulator <<<"${ZORVANE_EMULATOR_COMMAND:-}"
    mkdir -m 700 "$root/home"
    HOME="$root/home" XDG_RUNTIME_DIR="$root/home" QT_QPA_PLATFORM=offscreen \
        "${emulator[@]}" "$root/usr/games/zorvane" 2>"$root/stderr" &
    pid=$!
    sleep 3
    if ! kill -0 "$pid" 2>/dev/null; then
        status=0
        wait "$pid" || status=$?
        echo "the game ended by itself within 3 s, status $status; its errors:" >&2
        cat "$root/stderr" >&2
        exit 1
    fi
    kill -TERM "$pid"
    status=0
    wait "$pid" || status=$?
    cat "$root/stderr"
    if [ "$status" -ne $((128 + 15)) ]; then
        echo "expected the game to end by SIGTERM (status 143), got status $status" >&2
        exit 1
    fi
    echo "the packaged game ran for 3 s and ended on SIGTERM"
    ;;
*)
    echo "unknown mode $mode" >&2
    exit 2
    ;;
esac
