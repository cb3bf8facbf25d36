#!/usr/bin/env bash
# Runs a command on a session bus of its own with a stand-in settings portal,
# which the bus starts by its name, as a desktop starts its portal. Exits
# with 77 (skipped) when no bus can be made.
#   with_settings_portal.sh PORTAL_PROGRAM SCHEME COMMAND...
set -euo pipefail
portal=$1 scheme=$2
shift 2
for tool in dbus-daemon dbus-send; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool is not installed (dbus-daemon and dbus-bin, tools/deps.sh test)" >&2
        exit 77
    fi
done
work=$(mktemp -d)
bus=
cleanup() {
    # The stand-in outlives its bus.
    if [ -s "$work/portal.pid" ]; then
        kill "$(cat "$work/portal.pid")" 2>/dev/null || true
    fi
    if [ -n "$bus" ]; then
        kill "$bus" 2>/dev/null || true
        wait "$bus" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
mkdir "$work/services"
cat >"$work/services/org.freedesktop.portal.Desktop.service" <<SERVICE
[D-BUS Service]
Name=org.freedesktop.portal.Desktop
Exec=/bin/sh -c 'echo \$\$ >"$work/portal.pid" && exec "$portal" $scheme'
SERVICE
cat >"$work/bus.conf" <<CONF
<busconfig>
  <type>session</type>
  <listen>unix:path=$work/bus</listen>
  <auth>EXTERNAL</auth>
  <servicedir>$work/services</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
# The stand-in speaks offscreen, whatever the command is shown on.
QT_QPA_PLATFORM=offscreen dbus-daemon --config-file="$work/bus.conf" --nofork --print-address=3 3>"$work/address" >"$work/bus.log" 2>&1 &
bus=$!
for _ in $(seq 100); do
    [ -S "$work/bus" ] && [ -s "$work/address" ] && break
    sleep 0.05
done
if [ ! -S "$work/bus" ]; then
    echo "SKIP: the test's session bus did not start" >&2
    exit 77
fi
export DBUS_SESSION_BUS_ADDRESS=unix:path=$work/bus
# Started and answering before the command, as on a desktop.
if ! dbus-send --session --print-reply --dest=org.freedesktop.portal.Desktop /org/freedesktop/portal/desktop \
    org.freedesktop.portal.Settings.Read string:org.freedesktop.appearance string:color-scheme >/dev/null; then
    echo "the stand-in settings portal does not answer:" >&2
    cat "$work/bus.log" >&2
    exit 1
fi
"$@"
