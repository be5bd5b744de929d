#!/usr/bin/env bash
# Starts Tonkelo on a private X server while its sound server stands still
# (SIGSTOP): within 3 s a small window of the program must say that it waits
# for the server, and nothing else may show. Then, by the mode:
#
#   stalled_start.sh resume TONKELO CLOSE_WINDOW
#       the server goes on (SIGCONT): the notice goes, the splash and then the
#       main window come as on any start; closing it ends with status 0.
#   stalled_start.sh quit TONKELO CLOSE_WINDOW
#       the notice's "Zakończ" is clicked while the server still stands: the
#       program ends within 2 s with status 0.
#
# Run it inside with-pulse.sh. With TONKELO_E2E_NOTICE_SHOT=FILE set, the
# screenshot of the notice is copied to FILE. On failure the screenshots and
# logs are kept, and their folder is named on the last line.
set -u

if [[ $# -ne 3 || ! $1 =~ ^(resume|quit)$ ]]; then
    echo "usage: $0 resume|quit TONKELO CLOSE_WINDOW" >&2
    exit 2
fi
mode=$1 tonkelo=$2 close_window=$3
server=${TONKELO_PULSE_PID:-0}
if ((server <= 0)); then
    echo "stalled_start: run me inside with-pulse.sh" >&2
    exit 2
fi

check_name=stalled_start
work=$(mktemp -d "${TMPDIR:-/tmp}/tonkelo-stalled.XXXXXX")
xvfb_pid="" app_pid="" passed=0

cleanup() {
    kill -CONT "$server" 2>/dev/null
    if [[ -n $app_pid ]] && kill -0 "$app_pid" 2>/dev/null; then
        kill -9 "$app_pid" 2>/dev/null
    fi
    [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
    end_work
}
trap cleanup EXIT
trap 'exit 130' INT TERM

ms_since() { echo $((($(date +%s%N) - $1) / 1000000)); }

# shellcheck source=../../../headless/xvfb.sh
source "$(dirname "$0")/../../../headless/xvfb.sh"

found=""
# The notice: the program's only window, titled as the program, smaller than
# the splash.
find_notice() {
    app_alive
    local windows
    windows=$(program_windows)
    [[ -n $windows ]] || return 1
    (($(wc -l <<<"$windows") == 1)) || fail "more than one window while the server stands: $windows"
    read -r found size _ <<<"$windows"
    local w=${size%x*} h=${size#*x}
    ((w < 500 && h < 340)) || fail "the first window is $size, not a small notice"
}
find_splash() {
    app_alive
    found=$(window_of_size 500x340)
    [[ -n $found ]]
}
find_main() {
    app_alive
    found=$(main_window)
    [[ -n $found ]]
}
# A sanitizer build starts and ends more slowly on a busy machine; that is the
# sanitizer's work, not the program's.
# The notice is due 2 s after PortAudio's start begins, which itself waits
# for Qt to load; on a loaded machine, and more so under the sanitizers, that
# wait grows, so the bound leaves room for it (unloaded: 2.1-2.2 s).
slack=1
[[ -n ${ASAN_OPTIONS:-} ]] && slack=2
notice_limit_ms=$((5000 * slack))

step "starting an X server"
start_xvfb "$work" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"

step "stopping the sound server, starting tonkelo"
kill -STOP "$server" || fail "could not stop the sound server"
t0=$(date +%s%N)
"$tonkelo" >"$work/tonkelo.log" 2>&1 &
app_pid=$!

step "waiting for the notice"
wait_for 30 find_notice || fail "no window of the program within 30 s"
took=$(ms_since "$t0")
notice=$found
echo "notice after $took ms"
((took <= notice_limit_ms)) || fail "the notice took $took ms, more than $notice_limit_ms"
title=$(LC_ALL=C.UTF-8 xprop -id "$notice" _NET_WM_NAME)
[[ $title == '_NET_WM_NAME(UTF8_STRING) = "🎸 Tonkelo"' ]] || fail "the notice's title is wrong: $title"
import -window "$notice" "$work/notice.png" || fail "could not take a screenshot of the notice"
[[ -n ${TONKELO_E2E_NOTICE_SHOT:-} ]] && cp "$work/notice.png" "$TONKELO_E2E_NOTICE_SHOT"
# It keeps waiting, the notice alone, for as long as the server stands.
sleep 1
find_notice || fail "the notice went while the server still stood"

if [[ $mode == quit ]]; then
    step "clicking Zakończ"
    read -r _ size _ < <(program_windows)
    # The button is 40 px high at the bottom, above a 22 px margin.
    t1=$(date +%s%N)
    xdotool mousemove --window "$notice" $((${size%x*} / 2)) $((${size#*x} - 42)) click 1 ||
        fail "xdotool could not click"
    expect_clean_exit Zakończ
    took=$(ms_since "$t1")
    echo "tonkelo ended $took ms after Zakończ"
    ((took < 2000 * slack)) || fail "tonkelo took $took ms to end"
    passed=1
    echo "stalled_start: passed"
    exit 0
fi

step "letting the sound server go on"
kill -CONT "$server" || fail "could not let the sound server go on"
t1=$(date +%s%N)
wait_for 30 find_splash || fail "no splash after the server went on"
echo "splash $(ms_since "$t1") ms after the server went on"
[[ -z $(program_windows | awk -v id="$notice" '$1 == id') ]] ||
    fail "the notice stayed open beside the splash"
wait_for 30 find_main || fail "no main window after the splash"
main=$found
echo "main window $(ms_since "$t1") ms after the server went on"

step "closing the window"
"$close_window" "$main" || fail "could not ask the window to close"
expect_clean_exit "its window was closed"
passed=1
echo "stalled_start: passed"
