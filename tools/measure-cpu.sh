#!/usr/bin/env bash
# Measures Tonkelo's CPU use on a private X server and PulseAudio server, in
# three states of 30 s each (SECONDS=N to change): the window shown with
# capture off, capture on with silence at the input, and tuning a steady,
# in-tune A2. Prints each as a percentage of one core (user + system time of
# the process over wall time), and the X server's beside it for comparison.
#
#   tools/measure-cpu.sh [BUILD_DIR]     (default: build; needs the test helpers)
set -u

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=$(cd "${1:-$root/build}" && pwd) || exit 2
if [[ -z ${TONKELO_PULSE_SINK:-} ]]; then
    exec "$root/tests/support/with-pulse.sh" "$0" "$build"
fi

span=${SECONDS_PER_STATE:-30}
tonkelo=$build/src/app/tonkelo
note=$build/tests/app/e2e/e2e_in_tune_note
close_window=$build/tests/app/e2e/e2e_close_window
read_out=$build/tests/app/e2e/e2e_read_out
for f in "$tonkelo" "$note" "$close_window" "$read_out"; do
    [[ -x $f ]] || {
        echo "measure-cpu: $f is missing; build first" >&2
        exit 2
    }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/tonkelo-cpu.XXXXXX")
xvfb_pid="" app_pid="" player_pid=""
cleanup() {
    [[ -n $player_pid ]] && kill "$player_pid" 2>/dev/null
    [[ -n $app_pid ]] && kill "$app_pid" 2>/dev/null
    [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

die() {
    echo "measure-cpu: $*" >&2
    exit 1
}

# shellcheck source=../tests/support/xvfb.sh
source "$root/tests/support/xvfb.sh"

cpu_ticks() { # user + system clock ticks of a process so far
    awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$1/stat"
}

now() { date +%s.%N; }

# measure LABEL: CPU of the program and of the X server over the next $span s.
measure() {
    local a0 x0 t0 a1 x1 t1
    a0=$(cpu_ticks "$app_pid") x0=$(cpu_ticks "$xvfb_pid") t0=$(now)
    sleep "$span"
    a1=$(cpu_ticks "$app_pid") x1=$(cpu_ticks "$xvfb_pid") t1=$(now)
    awk -v l="$1" -v a="$((a1 - a0))" -v x="$((x1 - x0))" -v t0="$t0" -v t1="$t1" \
        -v hz="$(getconf CLK_TCK)" 'BEGIN {
            s = t1 - t0
            printf "%-34s tonkelo %5.1f %%   Xvfb %5.1f %%   (%.1f s)\n", l, 100 * a / hz / s,
                100 * x / hz / s, s
        }'
}

"$note" tone "$work/tone.wav" $((span + 10)) >/dev/null || die "could not write the tone"

start_xvfb "$work" || die "Xvfb did not start"

"$tonkelo" >"$work/tonkelo.log" 2>&1 &
app_pid=$!
main=""
find_main() {
    main=$(xdotool search --onlyvisible --name 'Tonkelo' 2>/dev/null | head -n1)
    [[ -n $main ]]
}
wait_for 30 find_main || die "the main window did not appear"
sleep 2 # the fade-in and the first paints

echo "CPU use, percent of one core, over $span s each ($(nproc) cores here)"
measure "window shown, capture off"

# START fills the bottom 50 px of the window inside its 20 px margin.
height=$(xwininfo -id "$main" | awk '/^ *Height:/ { print $NF }')
xdotool mousemove --window "$main" 270 $((height - 45)) click 1 mousemove 1200 1000
sleep 2
measure "capture on, silence at the input"
import -window "$main" "$work/silence.png"

paplay --device="$TONKELO_PULSE_SINK" "$work/tone.wav" &
player_pid=$!
sleep 2
measure "capture on, tuning a steady A2"
# Make sure that what was measured was really tuning.
import -window "$main" "$work/tuning.png"
echo "read-out after tuning: $("$read_out" in-tune "$work/silence.png" "$work/tuning.png")"
kill "$player_pid" 2>/dev/null
player_pid=""

"$close_window" "$main" >/dev/null
ended() { ! kill -0 "$app_pid" 2>/dev/null; }
wait_for 15 ended || die "tonkelo did not end after closing"
app_pid=""
