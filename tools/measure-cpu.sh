#!/usr/bin/env bash
# Measures Tonkelo's CPU use on private X and PulseAudio servers, in four
# states of 30 s each (SECONDS_PER_STATE=N to change): the window shown with
# capture off, capture on with silence at the input, tuning a steady, in-tune
# A2, and tuning a rendered guitar low E plucked anew every 2.5 s, which
# swings the needle on every pluck. Prints each as a percentage of one core
# (user + system time of the process over wall time), with the share of the
# program's own X server.
#
#   tools/measure-cpu.sh [BUILD_DIR...]
#
# It builds what it runs itself, in build-measure/ at the top of the tree
# (Release, after scripts/install-deps.sh test; JOBS=N jobs at once): the
# program, and the helpers that render the notes it plays, read the window's
# read-out and close the window. Without BUILD_DIR it measures that build's
# program; each BUILD_DIR given (any build folder with src/app/tonkelo in it,
# such as build/) is measured instead.
#
# Several builds (say one before a change and one after) run side by side in
# the same states, each on its own X server, so that they share one load and
# one input. When lingot is installed it runs beside them, on an X server of
# its own, as a yardstick; it listens all the time, so its first state is
# already one of silence.
#
# With SHOTS_DIR=DIR set, the screenshots of each Tonkelo taken in the four
# states are kept there (idle0.png, silence0.png, tuning0.png, plucks0.png for
# the first build, and so on): the first two must be the same for every build.
# With PERF_DIR=DIR set, `perf record` samples each Tonkelo over every state
# (DIR/idle0.data and so on; it costs some CPU of its own, so the figures of
# such a run are not the ones to quote).
# With SCALE=2 (or 1.5) every program runs at that scale factor
# (QT_SCALE_FACTOR for Tonkelo, GDK_SCALE for lingot) on a 2560x1440 screen, as
# on a HiDPI desktop.
set -u

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
own=$root/build-measure
if [[ -z ${TONKELO_PULSE_SINK:-} ]]; then
    bash "$root/scripts/install-deps.sh" test || exit 2
    mkdir -p "$own"
    if ! { cmake -S "$root" -B "$own" -DCMAKE_BUILD_TYPE=Release -DTONKELO_BUILD_TESTS=ON &&
        cmake --build "$own" -j "${JOBS:-$(nproc)}" --target tonkelo e2e_in_tune_note \
            e2e_close_window e2e_read_out; } >"$own/measure-build.log" 2>&1; then
        tail -n 20 "$own/measure-build.log" >&2
        echo "measure-cpu: the build in $own failed; its log is $own/measure-build.log" >&2
        exit 2
    fi
fi
(($# > 0)) || set -- "$own"
builds=()
for dir in "$@"; do
    builds+=("$(cd "$dir" && pwd)") || exit 2
done
if [[ -z ${TONKELO_PULSE_SINK:-} ]]; then
    exec "$root/headless/with-pulse.sh" "$0" "${builds[@]}"
fi

span=${SECONDS_PER_STATE:-30}
scale=${SCALE:-1}
if [[ $scale != 1 ]]; then
    export XVFB_SCREEN=2560x1440x24
fi
# scaled N: N pixels at the scale factor, rounded.
scaled() { awk -v n="$1" -v s="$scale" 'BEGIN { printf "%d", n * s + 0.5 }'; }
helpers=$own/tests/app/e2e
note=$helpers/e2e_in_tune_note
close_window=$helpers/e2e_close_window
read_out=$helpers/e2e_read_out
for b in "${builds[@]}"; do
    [[ -x $b/src/app/tonkelo ]] || {
        echo "measure-cpu: $b/src/app/tonkelo is missing; build it first" >&2
        exit 2
    }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/tonkelo-cpu.XXXXXX")
# One entry per measured program: its label, pid, X server pid, display, window.
labels=() pids=() xpids=() displays=() windows=()
player_pid=""
cleanup() {
    [[ -n $player_pid ]] && kill "$player_pid" 2>/dev/null
    local p
    for p in "${pids[@]}" "${xpids[@]}"; do
        kill "$p" 2>/dev/null
    done
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

die() {
    echo "measure-cpu: $*" >&2
    exit 1
}

# shellcheck source=../headless/xvfb.sh
source "$root/headless/xvfb.sh"

cpu_ticks() { # user + system clock ticks of a process so far
    awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$1/stat"
}

now() { date +%s.%N; }

# shoot STATE: a screenshot of each Tonkelo's window, $work/STATE0.png and so on.
shoot() {
    local i
    for i in $(seq 0 $((tonkelos - 1))); do
        DISPLAY=${displays[i]} import -window "${windows[i]}" "$work/$1$i.png"
    done
}

# start_program LABEL COMMAND...: starts COMMAND on an X server of its own.
start_program() {
    local label=$1 dir
    shift
    dir=$work/x${#labels[@]}
    mkdir -p "$dir"
    start_xvfb "$dir" || die "Xvfb did not start"
    "$@" >"$dir/program.log" 2>&1 &
    labels+=("$label") pids+=($!) xpids+=("$xvfb_pid") displays+=("$DISPLAY") windows+=("")
}

# measure STATE [NAME]: CPU of every program and its X server over the next $span s,
# and each Tonkelo's share beside lingot's when lingot runs.
measure() {
    local i before=() after=() t0 t1
    for i in "${!pids[@]}"; do
        before+=("$(cpu_ticks "${pids[i]}") $(cpu_ticks "${xpids[i]}")")
    done
    t0=$(now)
    local recorders=()
    if [[ -n ${PERF_DIR:-} ]]; then
        mkdir -p "$PERF_DIR"
        for i in $(seq 0 $((tonkelos - 1))); do
            perf record -q -F 499 --call-graph dwarf,16384 -p "${pids[i]}" \
                -o "$PERF_DIR/${2:-state}$i.data" -- sleep "$span" >/dev/null 2>&1 &
            recorders+=($!)
        done
    fi
    sleep "$span"
    ((${#recorders[@]})) && wait "${recorders[@]}"
    for i in "${!pids[@]}"; do
        after+=("$(cpu_ticks "${pids[i]}") $(cpu_ticks "${xpids[i]}")")
    done
    t1=$(now)
    echo "$1:"
    local yardstick=""
    ((${#pids[@]} > tonkelos)) && yardstick=$tonkelos
    for i in "${!pids[@]}"; do
        awk -v l="${labels[i]}" -v b="${before[i]}" -v a="${after[i]}" -v t0="$t0" -v t1="$t1" \
            -v y="${yardstick:+${before[yardstick]} ${after[yardstick]}}" \
            -v hz="$(getconf CLK_TCK)" 'BEGIN {
                split(b, p); split(a, q); s = t1 - t0
                cpu = (q[1] - p[1]) / hz / s
                printf "  %-40s %5.1f %%   its Xvfb %5.1f %%   (%.1f s)", l,
                    100 * cpu, 100 * (q[2] - p[2]) / hz / s, s
                if (y != "" && l !~ /^lingot/) {
                    split(y, m); ling = (m[3] - m[1]) / hz / s
                    if (ling > 0) printf "   %.2f of lingot", cpu / ling
                }
                printf "\n"
            }'
    done
}

"$note" tone "$work/tone.wav" $((span + 10)) >/dev/null || die "could not write the tone"
"$note" plucks "$work/plucks.wav" $((span + 10)) >/dev/null || die "could not write the plucks"

for b in "${builds[@]}"; do
    start_program "tonkelo ($b)" env QT_SCALE_FACTOR="$scale" "$b/src/app/tonkelo"
done
tonkelos=${#labels[@]}
if command -v lingot >/dev/null; then
    start_program "lingot (yardstick)" env GDK_SCALE="$scale" lingot
fi

for i in $(seq 0 $((tonkelos - 1))); do
    find_main() {
        windows[i]=$(DISPLAY=${displays[i]} program_windows |
            awk -v w="$(scaled 540)" '{ split($2, s, "x") } s[1] == w { print $1; exit }')
        [[ -n ${windows[i]} ]]
    }
    wait_for 30 find_main || die "the main window of ${labels[i]} did not appear"
done
if ((${#labels[@]} > tonkelos)); then
    # lingot greets a new user with a dialog; its OK button is at the bottom.
    export DISPLAY=${displays[tonkelos]}
    greeting() { xdotool search --onlyvisible --name '^Info$' 2>/dev/null | head -n1; }
    wait_for 10 test -n "$(greeting)" &&
        xdotool mousemove --window "$(greeting)" "$(scaled 260)" "$(scaled 140)" click 1 \
            mousemove 1200 1000
fi
sleep 2 # the fade-in and the first paints

echo "CPU use, percent of one core, over $span s each ($(nproc) cores here), scale $scale"
measure "window shown, capture off" idle
shoot idle

for i in $(seq 0 $((tonkelos - 1))); do
    # START fills the bottom 50 px of the window inside its 20 px margin.
    height=$(DISPLAY=${displays[i]} xwininfo -id "${windows[i]}" | awk '/^ *Height:/ { print $NF }')
    DISPLAY=${displays[i]} xdotool mousemove --window "${windows[i]}" "$(scaled 270)" \
        $((height - $(scaled 45))) click 1 mousemove 1200 1000
done
sleep 2
measure "capture on, silence at the input" silence
shoot silence

paplay --device="$TONKELO_PULSE_SINK" "$work/tone.wav" &
player_pid=$!
sleep 2
measure "capture on, tuning a steady A2" tuning
# Make sure that what was measured was really tuning.
shoot tuning
for i in $(seq 0 $((tonkelos - 1))); do
    echo "read-out of ${labels[i]} after tuning: \
$("$read_out" in-tune "$work/silence$i.png" "$work/tuning$i.png")"
done
kill "$player_pid" 2>/dev/null
wait "$player_pid" 2>/dev/null

paplay --device="$TONKELO_PULSE_SINK" "$work/plucks.wav" &
player_pid=$!
sleep 2
measure "capture on, tuning a low E plucked every 2.5 s" plucks
shoot plucks
kill "$player_pid" 2>/dev/null
player_pid=""
if [[ -n ${SHOTS_DIR:-} ]]; then
    mkdir -p "$SHOTS_DIR" &&
        cp "$work"/idle*.png "$work"/silence*.png "$work"/tuning*.png "$work"/plucks*.png "$SHOTS_DIR"
fi

for i in $(seq 0 $((tonkelos - 1))); do
    DISPLAY=${displays[i]} "$close_window" "${windows[i]}" >/dev/null
    ended() { ! kill -0 "${pids[i]}" 2>/dev/null; }
    wait_for 15 ended || die "${labels[i]} did not end after closing"
done
