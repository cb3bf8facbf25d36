#!/usr/bin/env bash
# The game under Debian's desktops, each started here and ended again:
#  - a bare X server under each platform theme installed (GTK's, the portal's,
#    KDE's): the file dialogs are Qt's own, German, whole on a 1024 x 768 screen;
#  - GNOME's shell and KWin, headless, as a player's session starts the game:
#    the window is fixed by what the compositor is told (its protocol log, or
#    on X11 the window manager's properties) and stays so when asked to
#    maximize; KWin draws its title bar.
# A desktop that cannot start here is skipped with the reason.
#   tst_desktops.sh TEST_PROGRAM
set -uo pipefail
program=$1

work=$(mktemp -d)
chmod 700 "$work"
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    [ -n "${ZORVANE_KEEP_LOGS:-}" ] && cp -r "$work" "$ZORVANE_KEEP_LOGS"; rm -rf "$work"
}
trap cleanup EXIT
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM QT_QPA_PLATFORMTHEME XDG_CURRENT_DESKTOP XDG_SESSION_TYPE
export HOME=$work XDG_RUNTIME_DIR=$work LANG=C.UTF-8 XDG_CONFIG_HOME=$work/config
# Under the leak checker: stacks unwound in full and deep enough to pass
# fontconfig's recursion, so that a suppression can name the library that
# GTK's theme leaves its leaks at exit in (tools/lsan-suppressions.txt).
if [ -n "${ASAN_OPTIONS:-}" ]; then
    export ASAN_OPTIONS=$ASAN_OPTIONS:fast_unwind_on_malloc=0:malloc_context_size=120
fi
# A fresh root has no folder for X sockets, which Xwayland needs.
[ -d /tmp/.X11-unix ] || { mkdir -p /tmp/.X11-unix && chmod 1777 /tmp/.X11-unix; }

passed=0 failed=0 skipped=0
pass() { echo "PASS   : $1"; passed=$((passed + 1)); }
fail() { echo "FAIL!  : $1" >&2; failed=$((failed + 1)); }
skip() { echo "SKIP   : $1: $2"; skipped=$((skipped + 1)); }

# Waits up to 20 s for a file (a socket) to appear.
await() {
    local _
    for _ in $(seq 200); do
        [ -e "$1" ] && return 0
        sleep 0.1
    done
    return 1
}

# The session bus, and a stand-in for the system bus, which the shell wants.
# Neither starts services on demand: a portal asked for would mount its
# documents into the runtime folder and outlive the test.
for kind in session system; do
    cat >"$work/$kind.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>$kind</type><listen>unix:path=$work/$kind-bus</listen><auth>EXTERNAL</auth>
<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy></busconfig>
CONF
    dbus-daemon --config-file="$work/$kind.conf" --nosyslog --nofork </dev/null >/dev/null 2>&1 &
    pids+=($!)
    await "$work/$kind-bus" || { echo "the $kind bus did not start" >&2; exit 1; }
done
export DBUS_SESSION_BUS_ADDRESS=unix:path=$work/session-bus DBUS_SYSTEM_BUS_ADDRESS=unix:path=$work/system-bus
# The accessibility bus stays off: nothing here reads it.
export NO_AT_BRIDGE=1 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=0

# test NAME LOG COMMAND...: runs the test program, its output in LOG.out and
# its errors (the protocol log) in LOG.err.
test_run() {
    local name=$1 log=$2
    shift 2
    if "$@" >"$log.out" 2>"$log.err"; then
        return 0
    fi
    grep -E '^(FAIL|QWARN|   )' "$log.out" >&2
    grep -vE '^\[ *[0-9]+\.[0-9]+\] ' "$log.err" | tail -n 20 >&2
    return 1
}

## The file dialogs on a bare X server under each platform theme.
plugins=$(qtpaths6 --query QT_INSTALL_PLUGINS 2>/dev/null || echo /usr/lib/x86_64-linux-gnu/qt6/plugins)
Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp 5>"$work/xvfb.display" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 200); do [ -s "$work/xvfb.display" ] && break; sleep 0.1; done
if [ -s "$work/xvfb.display" ]; then
    xdisplay=:$(cat "$work/xvfb.display")
    DISPLAY=$xdisplay openbox --sm-disable >"$work/openbox.log" 2>&1 &
    openbox=$!
    pids+=($openbox)
    # The window manager is there once it has named itself on the root window.
    for _ in $(seq 200); do
        DISPLAY=$xdisplay xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
        sleep 0.1
    done
    # Qt's plugin names: gtk3, kde; the portal's is built into Qt from 6.5.
    for theme in none gtk3 xdgdesktopportal kde; do
        case $theme in
        gtk3) file=libqgtk3.so ;;
        kde) file=KDEPlasmaPlatformTheme6.so ;;
        xdgdesktopportal) file=libqxdgdesktopportal.so ;;
        *) file= ;;
        esac
        if [ -n "$file" ] && [ ! -e "$plugins/platformthemes/$file" ] \
            && ! { [ $theme = xdgdesktopportal ] && [ "$(qtpaths6 --qt-version | cut -d. -f2)" -ge 5 ]; }; then
            skip "file dialogs, $theme theme" "no $file in $plugins/platformthemes"
            continue
        fi
        theme_env=()
        [ $theme = none ] || theme_env=(QT_QPA_PLATFORMTHEME=$theme)
        if test_run "$theme" "$work/dialogs-$theme" env DISPLAY="$xdisplay" QT_QPA_PLATFORM=xcb "${theme_env[@]}" \
            "$program" fileDialogs; then
            pass "file dialogs, $theme theme: Qt's own, German, no column cut"
        else
            fail "file dialogs, $theme theme"
            # What the window manager was doing, for a failure that needs explaining.
            kill -0 "$openbox" 2>/dev/null && echo "openbox runs" >&2 || echo "openbox has ended" >&2
            cat "$work/openbox.log" >&2
            DISPLAY=$xdisplay xprop -root _NET_CLIENT_LIST _NET_ACTIVE_WINDOW >&2 || true
        fi
    done
else
    skip "file dialogs" "Xvfb did not start"
fi

# wayland_checks NAME LOG: what the compositor was told of the main window:
# its minimum and maximum size equal, and the size of its window geometry.
wayland_checks() {
    awk '
        NR == FNR {
            if (!id && index($0, "-> xdg_toplevel") && index($0, ".set_title(\"Zorvane by Quillmere\")")) {
                match($0, /xdg_toplevel[@#][0-9]+/); id = substr($0, RSTART, RLENGTH)
            }
            next
        }
        done || !id { next }
        index($0, "-> " id ".set_min_size(") { v = $0; sub(/.*set_min_size\(/, "", v); sub(/\).*/, "", v); min = v }
        index($0, "-> " id ".set_max_size(") { v = $0; sub(/.*set_max_size\(/, "", v); sub(/\).*/, "", v); max = v }
        /-> xdg_surface[@#][0-9]+\.set_window_geometry\(/ && min != "" {
            v = $0; sub(/.*set_window_geometry\([0-9-]+, [0-9-]+, /, "", v); sub(/\).*/, "", v); geometry = v
        }
        index($0, "-> " id ".destroy()") { done = 1 }
        END {
            printf "min %s, max %s, window %s\n", min, max, geometry
            exit !(min != "" && min == max && max == geometry)
        }' "$1" "$1"
}

## GNOME: the shell, headless, with Xwayland for what asks for X11.
if ! command -v gnome-shell >/dev/null; then
    skip "GNOME" "gnome-shell is not installed"
else
    XDG_SESSION_TYPE=wayland gnome-shell --headless --wayland --virtual-monitor 1024x768 \
        --wayland-display=wayland-gnome >"$work/gnome.log" 2>&1 </dev/null &
    pids+=($!)
    xwayland=
    for _ in $(seq 200); do
        xwayland=$(sed -n 's/.*Using public X11 display \(:[0-9]*\).*/\1/p' "$work/gnome.log" | head -n 1)
        [ -S "$work/wayland-gnome" ] && [ -n "$xwayland" ] && break
        sleep 0.1
    done
    if [ ! -S "$work/wayland-gnome" ] || [ -z "$xwayland" ]; then
        skip "GNOME" "gnome-shell did not start: $(grep -iE 'error|fail' "$work/gnome.log" | head -n 1)"
    elif test_run gnome "$work/gnome-game" env XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=GNOME \
        WAYLAND_DISPLAY=wayland-gnome DISPLAY="$xwayland" WAYLAND_DEBUG=client \
        XAUTHORITY="$(ls "$work"/.mutter-Xwaylandauth.* 2>/dev/null | head -n 1)" \
        QT_WAYLAND_TEXT_INPUT_PROTOCOL=zwp_text_input_v2 "$program" fixedWindow; then
        seen=$(grep -o 'fixed window: .*' "$work/gnome-game.out")
        case $seen in
        *" on xcb") pass "GNOME, through Xwayland: $seen, no maximize among the allowed actions" ;;
        *" on wayland")
            if told=$(wayland_checks "$work/gnome-game.err"); then
                pass "GNOME, Wayland: $seen, told $told"
            else
                fail "GNOME, Wayland: told $told"
            fi ;;
        *) fail "GNOME: $seen" ;;
        esac
    else
        fail "GNOME: the fixed window"
    fi
fi

## KWin, on a virtual screen. Its binary carries a capability that a process
## in a container may not take up; a copy without it starts.
kwin=$(command -v kwin_wayland || true)
if [ -z "$kwin" ]; then
    skip "KWin" "kwin_wayland is not installed"
else
    cp "$kwin" "$work/kwin_wayland"
    QT_QPA_PLATFORM=offscreen "$work/kwin_wayland" --virtual --width 1024 --height 768 --socket wayland-kwin \
        >"$work/kwin.log" 2>&1 </dev/null &
    pids+=($!)
    if ! await "$work/wayland-kwin"; then
        skip "KWin" "kwin_wayland did not start: $(grep -iE 'error|fail|denied' "$work/kwin.log" | head -n 1)"
    elif test_run kwin "$work/kwin-game" env XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=KDE \
        WAYLAND_DISPLAY=wayland-kwin WAYLAND_DEBUG=client QT_WAYLAND_TEXT_INPUT_PROTOCOL=zwp_text_input_v2 \
        "$program" fixedWindow; then
        seen=$(grep -o 'fixed window: .*' "$work/kwin-game.out")
        told=$(wayland_checks "$work/kwin-game.err") || { fail "KWin: told $told"; told=; }
        # zxdg_toplevel_decoration_v1.configure(2): the compositor draws the title bar.
        if [ -n "$told" ] && grep -qE 'zxdg_toplevel_decoration_v1[@#][0-9]+\.configure\(2\)' "$work/kwin-game.err"; then
            pass "KWin, Wayland: $seen, told $told, title bar drawn by KWin"
        elif [ -n "$told" ]; then
            fail "KWin: the title bar is not KWin's"
        fi
    else
        fail "KWin: the fixed window"
    fi
fi

echo "Totals: $passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
