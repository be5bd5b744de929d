#!/usr/bin/env bash
# Runs a command on a private Xvfb of its own, with the X11 platform plugin,
# and ends the server afterwards, whether the command passes or fails.
#
#   run_on_xvfb.sh COMMAND [ARGS...]
set -u
# shellcheck source=../support/xvfb.sh
source "$(dirname "$0")/../support/xvfb.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/tonkelo-xvfb.XXXXXX")
xvfb_pid=""
cleanup() {
    [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
if ! start_xvfb "$work"; then
    echo "run_on_xvfb.sh: Xvfb did not start: $(cat "$work/xvfb.log" 2>/dev/null)" >&2
    exit 1
fi
QT_QPA_PLATFORM=xcb "$@"
