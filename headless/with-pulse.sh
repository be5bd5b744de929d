#!/usr/bin/env bash
# Runs a command against a private PulseAudio server whose default source is
# the monitor of a null sink called "guitar": whatever is played into that sink
# with `paplay --device=guitar` is what PortAudio's default input captures.
# The server lives in temporary folders and is stopped when the command ends,
# whether it passes or fails.
#
#   with-pulse.sh COMMAND [ARGS...]
#   with-pulse.sh --restart       (from within COMMAND: a new server, after a
#                                  test killed the first)
#
# The command sees, as with with-pipewire.sh: TONKELO_PLAY, the command that
# plays a file into the sink; TONKELO_CAPTURE_DEVICE, empty, as the default
# input records it; TONKELO_SERVER_PID_FILE, the file that holds the current
# server's process id, so that a test can stop or kill it; and
# TONKELO_SERVER_RESTART, the command that starts a new server. Also
# TONKELO_PULSE_PID, the first server's id, and TONKELO_PULSE_SINK=guitar.
set -u

# start_server: the server, its sink as default, and a feeder that keeps it
# rendering; the server's id goes to $TONKELO_SERVER_PID_FILE.
start_server() {
    pulseaudio -n --daemonize=yes --exit-idle-time=-1 --disallow-exit \
        --log-target=file:"$TONKELO_PULSE_DIR/pulse.log" \
        --load=module-native-protocol-unix \
        --load="module-null-sink sink_name=guitar rate=44100" >/dev/null 2>&1
    local pid=""
    for _ in $(seq 100); do
        if pactl info >/dev/null 2>&1; then
            pid=$(cat "$XDG_RUNTIME_DIR/pulse/pid" 2>/dev/null)
            break
        fi
        sleep 0.1
    done
    if [[ -z "$pid" ]]; then
        echo "with-pulse.sh: the private PulseAudio server did not start" >&2
        cat "$TONKELO_PULSE_DIR/pulse.log" >&2 2>/dev/null
        return 1
    fi
    echo "$pid" >"$TONKELO_SERVER_PID_FILE"
    pactl set-default-source guitar.monitor
    pactl set-default-sink guitar
    # An idle null sink hands its monitor out in bursts seconds apart; a steady
    # stream of zeros keeps it rendering in real time, like a live input would.
    pacat --playback --device=guitar --format=s16le --channels=1 --rate=44100 \
        --latency-msec=20 /dev/zero >/dev/null 2>&1 &
    echo $! >>"$TONKELO_PULSE_DIR/feeders"
    for _ in $(seq 50); do
        [[ -n "$(pactl list short sink-inputs 2>/dev/null)" ]] && break
        sleep 0.1
    done
    # The first recording from a new server waits about two seconds for its
    # first data; take that wait here rather than in the first test.
    timeout 10 parec --latency-msec=20 --device=guitar.monitor --format=float32le --channels=1 \
        --rate=44100 2>/dev/null | head -c 8192 >/dev/null
}

if [[ ${1:-} == --restart ]]; then
    if [[ -z ${TONKELO_PULSE_DIR:-} ]]; then
        echo "with-pulse.sh --restart: only from a command that with-pulse.sh runs" >&2
        exit 2
    fi
    old=$(cat "$TONKELO_SERVER_PID_FILE" 2>/dev/null)
    if [[ -n "$old" ]] && kill -0 "$old" 2>/dev/null; then
        kill -9 "$old" 2>/dev/null
        for _ in $(seq 50); do kill -0 "$old" 2>/dev/null || break; sleep 0.1; done
    fi
    start_server
    exit
fi

tmp=$(mktemp -d "${TMPDIR:-/tmp}/tonkelo-pulse.XXXXXX")
export XDG_RUNTIME_DIR="$tmp/run" HOME="$tmp/home" TONKELO_PULSE_DIR="$tmp"
export TONKELO_SERVER_PID_FILE="$tmp/server.pid"
export TONKELO_SERVER_RESTART="$(realpath "$0") --restart"
mkdir -p "$XDG_RUNTIME_DIR" "$HOME"
chmod 700 "$XDG_RUNTIME_DIR"
unset PULSE_SERVER PULSE_SINK PULSE_SOURCE
# Route ALSA's default device through the pulse plugin, whatever the system says.
cat >"$HOME/.asoundrc" <<'ASOUND'
pcm.!default { type pulse }
ctl.!default { type pulse }
ASOUND

cleanup() {
    local f pid
    if [[ -f "$tmp/feeders" ]]; then
        while read -r f; do kill "$f" 2>/dev/null; done <"$tmp/feeders"
    fi
    pid=$(cat "$TONKELO_SERVER_PID_FILE" 2>/dev/null)
    if [[ -n "$pid" ]] && kill -0 "$pid" 2>/dev/null; then
        kill -CONT "$pid" 2>/dev/null
        kill "$pid" 2>/dev/null
        for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        kill -9 "$pid" 2>/dev/null
    fi
    rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

start_server || exit 1
export TONKELO_PULSE_PID="$(cat "$TONKELO_SERVER_PID_FILE")" TONKELO_PULSE_SINK=guitar
export TONKELO_PLAY="paplay --device=guitar" TONKELO_CAPTURE_DEVICE=""
"$@"
