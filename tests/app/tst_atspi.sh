#!/usr/bin/env bash
# The game on a private X server and a private session bus, where the
# accessibility bus starts on demand as on a desktop; tst_atspi.py reads it
# from there as a screen reader does.
#   tst_atspi.sh GAME_BINARY CLIENT_SCRIPT
set -euo pipefail
game=$1 client=$2

work=$(mktemp -d)
xvfb=
cleanup() {
    [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
chmod 700 "$work"

# A display of its own: numbers low and round are what other tools take, so
# it tries numbers at random, and -displayfd says when the server is up.
for _ in $(seq 20); do
    number=$((200 + RANDOM % 800))
    : >"$work/display"
    # -noreset: the accessibility libraries look at the server and leave
    # again, and the game failed now and then to connect while the server
    # reset after that last client. -r: no key repeat. On a busy machine
    # xdotool's release of a key can come later than the repeat delay, and
    # the repeated Alt+G or D closed the menu again.
    Xvfb ":$number" -displayfd 3 -noreset -r -screen 0 1024x768x24 -nolisten tcp \
        3>"$work/display" 2>"$work/xvfb.log" </dev/null &
    xvfb=$!
    for _ in $(seq 100); do
        [ -s "$work/display" ] || ! kill -0 "$xvfb" 2>/dev/null && break
        sleep 0.1
    done
    [ -s "$work/display" ] && break
    kill "$xvfb" 2>/dev/null || true
    xvfb=
done
if [ -z "$xvfb" ]; then
    echo "Xvfb did not start:" >&2
    cat "$work/xvfb.log" >&2
    exit 1
fi

unset WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS
export DISPLAY=:$(head -n1 "$work/display")
export HOME=$work XDG_RUNTIME_DIR=$work QT_QPA_PLATFORM=xcb
# Qt otherwise exposes its tree only while a screen reader runs.
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
# The bus launcher and its daemons end with the session bus; their output
# goes to a file so that nothing holds the test's output open after it.
dbus-run-session -- /usr/bin/python3 "$client" "$game" 2>"$work/stderr" </dev/null || status=$?
grep -v -e 'Failed to set fd limit' -e 'Activating service' -e 'Successfully activated' \
        -e 'SpiRegistry daemon is running' "$work/stderr" >&2 || true
if [ -n "${status:-}" ]; then
    kill -0 "$xvfb" 2>/dev/null || echo "the X server ended during the test" >&2
    echo "the X server on $DISPLAY said:" >&2
    cat "$work/xvfb.log" >&2
fi
exit "${status:-0}"
