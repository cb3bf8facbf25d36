#!/usr/bin/env bash
# The game under Debian's desktops, each started here and ended again:
#  - a bare X server under each platform theme installed (GTK's, the portal's,
#    KDE's): the file dialogs are Qt's own, German, whole on a 1024 x 768 screen;
#  - GNOME's shell and KWin, headless, as a player's session starts the game:
#    the window is fixed by what the compositor is told (its protocol log, or
#    on X11 the window manager's properties) and stays so when asked to
#    maximize; KWin draws its title bar.
# Each desktop runs in a session of its own, which the session harness starts
# and ends; a part that is not installed is skipped with the reason.
#   tst_desktops.sh TEST_PROGRAM QT_PLUGINS_DIR QT_VERSION [NO_WAYLAND_REASON]
set -uo pipefail
program=$1 plugins=$2 qt_version=$3 no_wayland=${4:-}
harness=$(dirname "$0")/../harness/session.py

work=$(mktemp -d)
cleanup() {
    [ -n "${ZORVANE_KEEP_LOGS:-}" ] && cp -r "$work" "$ZORVANE_KEEP_LOGS"; rm -rf "$work"
}
trap cleanup EXIT
unset QT_QPA_PLATFORM QT_QPA_PLATFORMTHEME XDG_CURRENT_DESKTOP XDG_SESSION_TYPE
export LANG=C.UTF-8
# Under the leak checker: stacks unwound in full and deep enough to pass
# fontconfig's recursion, so that a suppression can name the library that
# GTK's theme leaves its leaks at exit in (tools/lsan-suppressions.txt).
if [ -n "${ASAN_OPTIONS:-}" ]; then
    export ASAN_OPTIONS=$ASAN_OPTIONS:fast_unwind_on_malloc=0:malloc_context_size=120
fi
# The accessibility bus stays off: nothing here reads it.
export NO_AT_BRIDGE=1 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=0

passed=0 failed=0 skipped=0
pass() { echo "PASS   : $1"; passed=$((passed + 1)); }
fail() { echo "FAIL!  : $1" >&2; failed=$((failed + 1)); }
skip() { echo "SKIP   : $1: $2"; skipped=$((skipped + 1)); }

# test_run NAME LOG SESSION_PART... -- COMMAND...: runs the test program in a
# session with those parts and the buses (GNOME's shell wants a system bus as
# well), its output in LOG.out and its errors (the protocol log) in LOG.err.
# A session whose part is not installed is a skip, its reason in $skipped_why.
test_run() {
    local name=$1 log=$2 status=0
    shift 2
    # A part that hangs is told of well before the test's own timeout; a
    # part takes seconds, several times as long under an emulator or the
    # sanitizers.
    local deadline=10
    [ -z "${ZORVANE_EMULATOR:-}${ASAN_OPTIONS:-}" ] || deadline=40
    /usr/bin/python3 "$harness" --deadline "$deadline" --bus --system-bus "$@" >"$log.out" 2>"$log.err" || status=$?
    skipped_why=
    if [ "$status" -eq 77 ]; then
        skipped_why=$(sed -n 's/^SKIP: //p' "$log.err" | tail -n 1)
        return 77
    fi
    [ "$status" -eq 0 ] && return 0
    grep -E '^(FAIL|QWARN|   )' "$log.out" >&2
    grep -vE '^\[ *[0-9]+\.[0-9]+\] ' "$log.err" | tail -n 40 >&2
    return 1
}

## The file dialogs on a bare X server with a window manager, under each
## platform theme. Qt's plugin names: gtk3, kde; the portal's is built into
## Qt from 6.5.
for theme in none gtk3 xdgdesktopportal kde; do
    case $theme in
    gtk3) file=libqgtk3.so ;;
    kde) file=KDEPlasmaPlatformTheme6.so ;;
    xdgdesktopportal) file=libqxdgdesktopportal.so ;;
    *) file= ;;
    esac
    if [ -n "$file" ] && [ ! -e "$plugins/platformthemes/$file" ] \
        && ! { [ $theme = xdgdesktopportal ] && [ "$(echo "$qt_version" | cut -d. -f2)" -ge 5 ]; }; then
        skip "file dialogs, $theme theme" "no $file in $plugins/platformthemes"
        continue
    fi
    theme_env=()
    [ $theme = none ] || theme_env=(QT_QPA_PLATFORMTHEME=$theme)
    test_run "$theme" "$work/dialogs-$theme" --x11 --wm -- env QT_QPA_PLATFORM=xcb "${theme_env[@]}" \
        "$program" fileDialogs
    case $? in
    0) pass "file dialogs, $theme theme: Qt's own, German, no column cut" ;;
    77) skip "file dialogs, $theme theme" "$skipped_why" ;;
    *) fail "file dialogs, $theme theme" ;;
    esac
done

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
if [ -n "$no_wayland" ]; then
    skip "GNOME" "$no_wayland"
else
    test_run gnome "$work/gnome-game" --gnome -- env WAYLAND_DEBUG=client "$program" fixedWindow
    case $? in
    0)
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
        esac ;;
    77) skip "GNOME" "$skipped_why" ;;
    *) fail "GNOME: the fixed window" ;;
    esac
fi

## KWin, on a virtual screen.
if [ -n "$no_wayland" ]; then
    skip "KWin" "$no_wayland"
else
    test_run kwin "$work/kwin-game" --kwin -- env WAYLAND_DEBUG=client "$program" fixedWindow
    case $? in
    0)
        seen=$(grep -o 'fixed window: .*' "$work/kwin-game.out")
        told=$(wayland_checks "$work/kwin-game.err") || { fail "KWin: told $told"; told=; }
        # zxdg_toplevel_decoration_v1.configure(2): the compositor draws the title bar.
        if [ -n "$told" ] && grep -qE 'zxdg_toplevel_decoration_v1[@#][0-9]+\.configure\(2\)' "$work/kwin-game.err"; then
            pass "KWin, Wayland: $seen, told $told, title bar drawn by KWin"
        elif [ -n "$told" ]; then
            fail "KWin: the title bar is not KWin's"
        fi ;;
    77) skip "KWin" "$skipped_why" ;;
    *) fail "KWin: the fixed window" ;;
    esac
fi

echo "Totals: $passed passed, $failed failed, $skipped skipped"
# Nothing that ran is no pass: ctest shows it as skipped.
[ "$passed" -gt 0 ] || [ "$failed" -gt 0 ] || exit 77
[ "$failed" -eq 0 ]
