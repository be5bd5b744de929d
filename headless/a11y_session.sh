# Shell helper for a private desktop session bus with the accessibility bus
# on it, as a screen reader's desktop has: the program's accessibility tree is
# then on AT-SPI. Source it.

# start_a11y_session DIR: starts a session bus, exports
# DBUS_SESSION_BUS_ADDRESS, sets dbus_pid and turns accessibility on, as a
# desktop's setting for a screen reader does. The accessibility bus is started
# by the session bus on the first request and ends with it; its socket goes
# into XDG_RUNTIME_DIR, or into DIR/run where that is unset (as for root in CI).
start_a11y_session() {
    if [[ -z ${XDG_RUNTIME_DIR:-} ]]; then
        mkdir -p "$1/run" && chmod 700 "$1/run" || return 1
        export XDG_RUNTIME_DIR="$1/run"
    fi
    local out
    out=$(dbus-daemon --session --fork --print-address=1 --print-pid=1) || return 1
    DBUS_SESSION_BUS_ADDRESS=$(sed -n 1p <<<"$out")
    dbus_pid=$(sed -n 2p <<<"$out")
    export DBUS_SESSION_BUS_ADDRESS
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
        org.freedesktop.DBus.Properties.Set string:org.a11y.Status string:IsEnabled \
        variant:boolean:true >/dev/null
}
