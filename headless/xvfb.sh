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

# start_xvfb DIR: starts Xvfb (1280x1024, or XVFB_SCREEN) with its log in DIR/xvfb.log, sets
# xvfb_pid and exports DISPLAY for it; fails when the server does not come up.
# -displayfd lets the server take the first free display itself, so parallel
# runs never race for a number.
start_xvfb() {
    Xvfb -displayfd 3 -screen 0 "${XVFB_SCREEN:-1280x1024x24}" -nolisten tcp -noreset \
        3>"$1/display" >"$1/xvfb.log" 2>&1 &
    xvfb_pid=$!
    wait_for 30 test -s "$1/display" || return 1
    DISPLAY=":$(head -n1 "$1/display")"
    export DISPLAY
    unset WAYLAND_DISPLAY QT_QPA_PLATFORM
}

# Visible top-level windows of the program on $DISPLAY, one
# "ID WIDTHxHEIGHT X Y" a line.
program_windows() {
    local id
    for id in $(xdotool search --onlyvisible --class '^tonkelo$' 2>/dev/null); do
        xwininfo -id "$id" 2>/dev/null | awk -v id="$id" '
            /Absolute upper-left X/ { x = $NF }
            /Absolute upper-left Y/ { y = $NF }
            /^ *Width:/ { w = $NF }
            /^ *Height:/ { h = $NF }
            END { if (w) print id, w "x" h, x, y }'
    done
}

# The main window opens 540 px wide and at least 720 px high: taller when its
# layout needs it, never taller than the 1024 px screen. Prints its id.
main_window() {
    program_windows | awk '{ split($2, s, "x") } s[1] == 540 && s[2] >= 720 && s[2] <= 1024 {
        print $1; exit }'
}

# click_start WINDOW: clicks START, which fills the bottom 50 px of the main
# window inside its 20 px margin, and moves the pointer off the window again,
# so that screenshots show no hover look.
click_start() {
    local height
    height=$(xwininfo -id "$1" | awk '/^ *Height:/ { print $NF }')
    xdotool mousemove --window "$1" 270 $((height - 45)) click 1 && xdotool mousemove 1200 1000
}

# window_of_size WxH: the id of a visible program window of that size.
window_of_size() { program_windows | awk -v size="$1" '$2 == size { print $1; exit }'; }

# The frame of a whole-program check. The check sets check_name, its work
# folder in work, the program's pid in app_pid and passed=1 once it has
# passed.
step() { echo "== $*"; }

# end_work: removes the work folder of a check that passed, or names it.
end_work() {
    if ((passed)); then
        rm -rf "$work"
    else
        echo "$check_name: screenshots and logs kept in $work" >&2
    fi
}

# report_failure TEXT [PATTERN]: says why the check failed and shows the end of
# tonkelo's output, less the sound libraries' lines and those PATTERN matches.
report_failure() {
    echo "$check_name: FAILED: $1" >&2
    if [[ -s $work/tonkelo.log ]]; then
        echo "--- tonkelo's output (last lines):" >&2
        grep -v "${2:+$2\|}^ALSA lib\|[Jj]ack\|^Cannot connect" "$work/tonkelo.log" | tail -20 >&2
    fi
}

# fail TEXT: reports the failure with a screenshot of the X screen, if there
# is one, and ends the check; unless the script has a fail of its own.
if ! declare -F fail >/dev/null; then
    fail() {
        report_failure "$*"
        [[ -n ${DISPLAY:-} ]] && import -window root "$work/failure-screen.png" 2>/dev/null
        exit 1
    }
fi

app_alive() { kill -0 "$app_pid" 2>/dev/null || fail "tonkelo ended early"; }
app_ended() { ! kill -0 "$app_pid" 2>/dev/null; }

# expect_clean_exit WHAT: the program must end within 15 s of WHAT, with status 0.
expect_clean_exit() {
    wait_for 15 app_ended || fail "tonkelo was still running 15 s after $1"
    wait "$app_pid"
    local status=$?
    app_pid=""
    ((status == 0)) || fail "tonkelo exited with status $status"
}
