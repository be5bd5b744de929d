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

# The frame of a whole-program check. The check sets check_name, its work
# folder in work and passed=1 once it has passed.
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
