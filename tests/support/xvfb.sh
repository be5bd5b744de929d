# Shell helpers for running the program on a private X server. Source it.

# wait_for SECONDS COMMAND...: polls COMMAND every 0.1 s until it succeeds or
# SECONDS have passed.
wait_for() {
    local seconds=$1
    shift
    local deadline=$((SECONDS + seconds))
    until "$@"; do
        ((SECONDS < deadline)) || return 1
        sleep 0.1
    done
}

# start_xvfb DIR: starts Xvfb (1280x1024) with its log in DIR/xvfb.log, sets
# xvfb_pid and exports DISPLAY for it; fails when the server does not come up.
# -displayfd lets the server take the first free display itself, so parallel
# runs never race for a number.
start_xvfb() {
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset \
        3>"$1/display" >"$1/xvfb.log" 2>&1 &
    xvfb_pid=$!
    wait_for 30 test -s "$1/display" || return 1
    DISPLAY=":$(head -n1 "$1/display")"
    export DISPLAY
    unset WAYLAND_DISPLAY QT_QPA_PLATFORM
}
