#!/usr/bin/env bash
# The whole program as a screen reader finds it: on a private X server with
# a private session bus and accessibility on, its window is read through
# AT-SPI. Tab must go round the device list, the six strings, the meter and
# START; with START clicked, a note played a few cents flat and then one a
# few cents sharp must each show as the meter's value and be told in its name.
#
#   screen_reader_check.sh TONKELO
#
# Run it inside with-pulse.sh. On failure the logs and a screenshot are kept,
# and their folder is named on the last line.
set -u
if [[ $# -ne 1 ]]; then
    echo "usage: $0 TONKELO" >&2
    exit 2
fi
tonkelo=$1
if [[ -z ${TONKELO_PULSE_SINK:-} ]]; then
    echo "screen_reader_check: run me inside with-pulse.sh" >&2
    exit 2
fi
here=$(dirname "$0")
check_name=screen_reader_check
work=$(mktemp -d "${TMPDIR:-/tmp}/tonkelo-atspi.XXXXXX")
xvfb_pid="" dbus_pid="" app_pid="" player_pid="" passed=0

cleanup() {
    [[ -n $player_pid ]] && kill "$player_pid" 2>/dev/null
    if [[ -n $app_pid ]] && kill -0 "$app_pid" 2>/dev/null; then
        kill "$app_pid" 2>/dev/null
        sleep 1
        kill -9 "$app_pid" 2>/dev/null
    fi
    [[ -n $dbus_pid ]] && kill "$dbus_pid" 2>/dev/null
    [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
    end_work
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# shellcheck source=../../headless/xvfb.sh
source "$here/../../headless/xvfb.sh"
# shellcheck source=../../headless/a11y_session.sh
source "$here/../../headless/a11y_session.sh"

# play CENTS: a steady A2 that many cents off, into the capture input, until
# the next one.
play() {
    [[ -n $player_pid ]] && kill "$player_pid" 2>/dev/null && wait "$player_pid" 2>/dev/null
    local hz
    hz=$(awk -v c="$1" 'BEGIN { printf "%.4f", 110 * 2 ^ (c / 1200) }')
    sox -n -r 44100 -c 1 -b 16 "$work/tone.wav" synth 60 sine "$hz" gain -6 ||
        fail "sox could not make a tone"
    paplay --device="$TONKELO_PULSE_SINK" "$work/tone.wav" &
    player_pid=$!
}

# play_heard CENTS: plays the note once the reader listens, and follows it.
play_heard() {
    rm -f "$work/listening"
    /usr/bin/python3 "$here/atspi_check.py" follow "$1" 40 "$work/listening" &
    local reader=$!
    wait_for 30 test -e "$work/listening" || { kill "$reader" 2>/dev/null; return 1; }
    play "$1"
    wait "$reader"
}

step "starting an X server and a session bus with accessibility on"
start_xvfb "$work" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
start_a11y_session "$work" || fail "no session bus with accessibility"

step "starting tonkelo"
"$tonkelo" >"$work/tonkelo.log" 2>&1 &
app_pid=$!
find_main() {
    app_alive
    main=$(main_window)
    [[ -n $main ]]
}
wait_for 40 find_main || fail "no main window appeared"

step "going round the controls with Tab"
/usr/bin/python3 "$here/atspi_check.py" tab || fail "Tab does not reach every control"

step "clicking START, then playing a note 12 cents flat"
click_start "$main" || fail "xdotool could not click"
play_heard -12 || fail "the meter does not read a note 12 cents flat"
import -window "$main" "$work/flat.png" 2>/dev/null

step "playing a note 8 cents sharp"
play_heard 8 || fail "the meter does not read a note 8 cents sharp"

step "closing the window with Ctrl+Q"
# The window may be gone before the keys' release reaches it, which xdotool
# calls a failure: the program's exit is what tells.
xdotool key --window "$main" ctrl+q 2>/dev/null || true
expect_clean_exit "Ctrl+Q"

passed=1
echo "screen_reader_check: passed"
