#!/usr/bin/env bash
# The game's window on Qt's Wayland plugin inside a headless compositor,
# which the session harness starts (session.py --weston). The compositor's
# side of it is read from the protocol log: each window is titled,
# configured by the compositor and destroyed again. The plugin must print
# nothing beyond what it prints for a plain window.
#   tst_wayland.sh TEST_PROGRAM
set -euo pipefail
program=$1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

export QT_QPA_PLATFORM=wayland
# Under the leak checker: stacks unwound in full, so that a suppression can
# name the frame deep inside Qt where the plugin's leak at exit begins.
if [ -n "${ASAN_OPTIONS:-}" ]; then
    export ASAN_OPTIONS=$ASAN_OPTIONS:fast_unwind_on_malloc=0
fi
# The widgets draw into shared memory; no GL is needed. Left to itself the
# plugin still brings up EGL for the window's decoration, and Mesa's JIT
# rasteriser, unloaded before the leak report, then leaves a block the leak
# checker cannot name, depending on the CPU. Naming no buffer integration
# keeps Mesa out of the test on every machine.
export QT_WAYLAND_CLIENT_BUFFER_INTEGRATION=none

# The messages of a run: Qt's, as the test logs them, and whatever else
# reached stderr, less the protocol log.
messages() {
    {
        sed -nE 's/^Q(WARN|DEBUG|INFO|SYSTEM|CRITICAL|FATAL) *: TestWayland::[A-Za-z]+\(\) //p' "$1.out"
        grep -vE '^\[ *[0-9]+\.[0-9]+\] ' "$1.err" || true
    } | sort -u
}

run() {
    local name=$1
    shift
    if ! "$@" >"$work/$name.out" 2>"$work/$name.err"; then
        cat "$work/$name.out"
        grep -vE '^\[ *[0-9]+\.[0-9]+\] ' "$work/$name.err" >&2 || true
        echo "the $name run failed" >&2
        exit 1
    fi
}

run plain "$program" plainWindow
run game env WAYLAND_DEBUG=client "$program" gameWindow
cat "$work/game.out"

status=0
extra=$(comm -13 <(messages "$work/plain") <(messages "$work/game"))
if [ -n "$extra" ]; then
    echo "messages a plain window does not cause:" >&2
    echo "$extra" >&2
    status=1
fi

# The first window with this title was configured by the compositor, then
# destroyed by the program. Objects show as xdg_toplevel@N before libwayland
# 1.23 and as xdg_toplevel#N (after the queue's name) from then on.
shown_and_closed() {
    awk -v title="$1" '
        !id && index($0, "-> xdg_toplevel") && index($0, ".set_title(\"" title "\")") {
            match($0, /xdg_toplevel[@#][0-9]+/); id = substr($0, RSTART, RLENGTH); next
        }
        id && !configured && index($0, " " id ".configure(") && !index($0, "-> ") { configured = 1; next }
        configured && index($0, "-> " id ".destroy()") { closed = 1; exit }
        END { exit !closed }' "$work/game.err"
}
for title in "Zorvane by Quillmere" "Öffnen" "About"; do
    if shown_and_closed "$title"; then
        echo "the compositor showed \"$title\", and the program closed it"
    else
        echo "no window \"$title\" that the compositor configured and the program closed" >&2
        status=1
    fi
done
exit "$status"
