#!/usr/bin/env bash
# Runs a command on a private Xvfb of its own, on Qt's X11 platform, and ends
# the server afterwards, whether the command passes or fails. With --a11y,
# also on a private session bus with accessibility on, for what the offscreen
# platform lacks: the accessibility events that a screen reader hears.
#
#   on-xvfb.sh [--a11y] COMMAND [ARGS...]
set -u
here=$(dirname "$0")
a11y=0
if [[ ${1:-} == --a11y ]]; then
    a11y=1
    shift
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/tonkelo-xvfb.XXXXXX")
xvfb_pid="" dbus_pid=""
cleanup() {
    [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null
    [[ -n $dbus_pid ]] && kill "$dbus_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
# shellcheck source=xvfb.sh
source "$here/xvfb.sh"
if ((a11y)); then
    # shellcheck source=a11y_session.sh
    source "$here/a11y_session.sh"
    if ! start_a11y_session "$work"; then
        echo "on-xvfb.sh: no session bus with accessibility" >&2
        exit 1
    fi
fi
if ! start_xvfb "$work"; then
    echo "on-xvfb.sh: Xvfb did not start: $(cat "$work/xvfb.log" 2>/dev/null)" >&2
    exit 1
fi
export QT_QPA_PLATFORM=xcb
"$@"
