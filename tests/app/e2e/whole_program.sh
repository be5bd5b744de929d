#!/usr/bin/env bash
# Starts Tonkelo as a user would, on a private X server, and tunes an A string:
# splash first, then the main window; START is clicked, an in-tune A2 is played
# into the capture input, and the window must show a green "A" with the in-tune
# badge. Closing the window must end the program with status 0.
#
#   whole_program.sh [--stalled-close|--nohup] TONKELO IN_TUNE_NOTE CLOSE_WINDOW READ_OUT
#
# With --stalled-close the audio server is stopped (SIGSTOP) once capture runs,
# and closing the window must still end the program with status 0 within 1 s.
# With --nohup the program starts under nohup: a SIGHUP once the window is up
# must leave it running, and a SIGTERM then end it with status 0.
#
# Run it inside with-pulse.sh, which provides the "guitar" sink whose monitor
# is the default input. With TONKELO_E2E_SHOT=FILE set, the in-tune screenshot
# is copied to FILE. On failure the screenshots and logs are kept, and their
# folder is named on the last line.
set -u

stalled_close=0 under_nohup=0
if [[ ${1:-} == --stalled-close ]]; then
    stalled_close=1
    shift
elif [[ ${1:-} == --nohup ]]; then
    under_nohup=1
    shift
fi
if [[ $# -ne 4 ]]; then
    echo "usage: $0 [--stalled-close|--nohup] TONKELO IN_TUNE_NOTE CLOSE_WINDOW READ_OUT" >&2
    exit 2
fi
tonkelo=$1 in_tune_note=$2 close_window=$3 read_out=$4
sink=${TONKELO_PULSE_SINK:-}
if [[ -z $sink ]]; then
    echo "whole_program: run me inside with-pulse.sh" >&2
    exit 2
fi

check_name=whole_program
work=$(mktemp -d "${TMPDIR:-/tmp}/tonkelo-e2e.XXXXXX")
xvfb_pid="" app_pid="" player_pid="" passed=0

cleanup() {
    ((stalled_close)) && kill -CONT "${TONKELO_PULSE_PID:-0}" 2>/dev/null
    [[ -n $player_pid ]] && kill "$player_pid" 2>/dev/null
    if [[ -n $app_pid ]] && kill -0 "$app_pid" 2>/dev/null; then
        kill "$app_pid" 2>/dev/null
        sleep 1
        kill -9 "$app_pid" 2>/dev/null
    fi
    [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
    end_work
}
trap cleanup EXIT
trap 'exit 130' INT TERM


# shellcheck source=../../../headless/xvfb.sh
source "$(dirname "$0")/../../../headless/xvfb.sh"


step "rendering an in-tune A2"
"$in_tune_note" guitar "$work/a2.wav" || fail "could not render the note"

step "starting an X server"
start_xvfb "$work" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
echo "display $DISPLAY"

step "starting tonkelo"
if ((under_nohup)); then
    nohup "$tonkelo" >"$work/tonkelo.log" 2>&1 &
else
    "$tonkelo" >"$work/tonkelo.log" 2>&1 &
fi
app_pid=$!

step "waiting for the splash screen (500x340, centred)"
# Sets `found` to the program's visible window of the given size, if any.
found=""
find_window() {
    app_alive
    found=$(window_of_size "$1")
    [[ -n $found ]]
}
wait_for 30 find_window 500x340 || fail "no 500x340 splash window appeared"
splash=$found
read -r _ _ sx sy < <(program_windows | awk -v id="$splash" '$1 == id')
# Centred on the 1280x1024 screen, within a pixel of rounding.
((sx >= 389 && sx <= 390 && sy >= 341 && sy <= 342)) ||
    fail "the splash is at $sx,$sy, not centred (390,342)"
xprop -id "$splash" _NET_WM_WINDOW_TYPE | grep -q _NET_WM_WINDOW_TYPE_SPLASH ||
    fail "the 500x340 window is not of the splash type"
[[ -z $(main_window) ]] || fail "the main window is visible together with the splash"
import -window root "$work/splash.png" 2>/dev/null

step "waiting for the main window (540 wide, at least 720 high, titled 🎸 Tonkelo)"
find_main() {
    app_alive
    found=$(main_window)
    [[ -n $found ]]
}
wait_for 30 find_main || fail "no main window of 540 x 720 or taller appeared after the splash"
main=$found
read -r _ size mx my < <(program_windows | awk -v id="$main" '$1 == id')
main_height=${size#*x}
echo "main window $size at $mx,$my"
((mx >= 0 && my >= 0 && mx + 540 <= 1280 && my + main_height <= 1024)) ||
    fail "the main window ($size at $mx,$my) does not lie wholly on the 1280x1024 screen"
# xprop writes UTF-8 text as it is only in a UTF-8 locale, and as octal escapes
# in the C locale that a bare environment has.
title=$(LC_ALL=C.UTF-8 xprop -id "$main" _NET_WM_NAME)
[[ $title == '_NET_WM_NAME(UTF8_STRING) = "🎸 Tonkelo"' ]] ||
    fail "the main window's title is wrong: $title"
splash_gone() {
    app_alive
    [[ -z $(window_of_size 500x340) ]]
}
wait_for 15 splash_gone || fail "the splash stayed open after the main window appeared"
# The fade-in ends at full opacity, which Qt writes as 0xffffffff.
opaque() {
    app_alive
    xprop -id "$main" _NET_WM_WINDOW_OPACITY | grep -q '= 4294967295$'
}
wait_for 15 opaque || fail "the main window did not fade in to full opacity: \
$(xprop -id "$main" _NET_WM_WINDOW_OPACITY)"
import -window "$main" "$work/idle.png" || fail "could not take a screenshot of the main window"

if ((under_nohup)); then
    step "hanging up, then asking it to end"
    kill -HUP "$app_pid" || fail "could not send SIGHUP"
    sleep 1
    app_alive
    [[ -n $(main_window) ]] || fail "the main window went on SIGHUP under nohup"
    kill -TERM "$app_pid" || fail "could not send SIGTERM"
    expect_clean_exit "SIGTERM"
    passed=1
    echo "whole_program: passed"
    exit 0
fi

step "clicking START"
click_start "$main" || fail "xdotool could not click"
started() {
    app_alive
    import -window "$main" "$work/running.png" 2>/dev/null &&
        "$read_out" started "$work/idle.png" "$work/running.png" >"$work/started.txt"
}
wait_for 20 started || fail "START did not start capture: $(cat "$work/started.txt" 2>/dev/null)"
cat "$work/started.txt"

if ((stalled_close)); then
    step "stopping the audio server, then closing the window"
    [[ ${TONKELO_PULSE_PID:-0} -gt 0 ]] || fail "no audio server to stop"
    kill -STOP "$TONKELO_PULSE_PID" || fail "could not stop the audio server"
    sleep 0.2
    t0=$(date +%s%N)
    "$close_window" "$main" || fail "could not ask the window to close"
    expect_clean_exit "its window was closed"
    took_ms=$((($(date +%s%N) - t0) / 1000000))
    echo "tonkelo ended ${took_ms} ms after the close"
    # A sanitizer build scans the whole heap for leaks on its way out, which
    # on a busy machine is slow work of the sanitizer's, not of the program's.
    limit_ms=1000
    [[ -n ${ASAN_OPTIONS:-} ]] && limit_ms=4000
    ((took_ms < limit_ms)) || fail "tonkelo took ${took_ms} ms to end on a stalled server"
    kill -CONT "$TONKELO_PULSE_PID"
    passed=1
    echo "whole_program: passed"
    exit 0
fi

# Let capture settle on silence before the baseline is taken.
sleep 1
import -window "$main" "$work/silence.png" || fail "could not take a screenshot of the main window"

step "playing the note until the window shows it in tune"
(while true; do paplay --device="$sink" "$work/a2.wav" || exit 1; done) &
player_pid=$!
shots=0
in_tune() {
    app_alive
    shots=$((shots + 1))
    import -window "$main" "$work/tuning.png" 2>/dev/null &&
        "$read_out" in-tune "$work/silence.png" "$work/tuning.png" >"$work/verdict.txt"
}
wait_for 40 in_tune || fail "no in-tune A within 40 s ($shots screenshots); last one: \
$work/tuning.png: $(cat "$work/verdict.txt" 2>/dev/null)"
cat "$work/verdict.txt"
kill "$player_pid" 2>/dev/null
wait "$player_pid" 2>/dev/null
player_pid=""
if [[ -n ${TONKELO_E2E_SHOT:-} ]]; then
    cp "$work/tuning.png" "$TONKELO_E2E_SHOT" || fail "could not copy the screenshot"
fi

step "closing the window"
"$close_window" "$main" || fail "could not ask the window to close"
expect_clean_exit "its window was closed"

passed=1
echo "whole_program: passed"
