#!/usr/bin/env bash
# Runs a command on a private X server, on Qt's X11 platform, with a private
# session bus and accessibility on: for what the offscreen platform lacks,
# the accessibility events that a screen reader hears.
#
#   with_xvfb.sh COMMAND [ARGS...]
set -u
work=$(mktemp -d "${TMPDIR:-/tmp}/tonkelo-xvfb.XXXXXX")
xvfb_pid="" dbus_pid=""
cleanup() {
    [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null
    [[ -n $dbus_pid ]] && kill "$dbus_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
# shellcheck source=../support/xvfb.sh
source "$(dirname "$0")/../support/xvfb.sh"
# shellcheck source=../support/a11y_session.sh
source "$(dirname "$0")/../support/a11y_session.sh"
if ! start_a11y_session "$work"; then
    echo "with_xvfb.sh: no session bus with accessibility" >&2
    exit 1
fi
if ! start_xvfb "$work"; then
    echo "with_xvfb.sh: Xvfb did not start: $(cat "$work/xvfb.log")" >&2
    exit 1
fi
export QT_QPA_PLATFORM=xcb
"$@"
