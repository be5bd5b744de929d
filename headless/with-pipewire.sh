#!/usr/bin/env bash
# Runs a command against a private PipeWire session: pipewire and wireplumber,
# headless, with their own runtime folder and session bus, and a null node
# called "guitar" that is sink and source at once, so that whatever is played
# into it with `pw-play --target guitar` is what its source records. ALSA
# reaches it through PipeWire's plugin as the PCM "tonkelo_pipewire": a name
# of its own, since PulseAudio's ALSA configuration, when present, overrides
# a private default. The session lives in temporary folders and is stopped
# when the command ends, whether it passes or fails.
#
#   with-pipewire.sh COMMAND [ARGS...]
#   with-pipewire.sh --restart    (from within COMMAND: a new session, after a
#                                  test killed the first)
#
# The command sees, as with with-pulse.sh: TONKELO_PLAY, the command that
# plays a file into the node; TONKELO_CAPTURE_DEVICE, the PortAudio device
# that records it; TONKELO_SERVER_PID_FILE, the file that holds pipewire's
# process id, so that a test can stop or kill it; and TONKELO_SERVER_RESTART,
# the command that starts a new session.
#
# PipeWire's ALSA plugin comes with pipewire-alsa, which Debian will not
# install beside pulseaudio; scripts/install-deps.sh then unpacks it into
# /usr/local/lib/tonkelo-tests/pipewire-alsa, where this looks second.
set -u

# The folder of libasound_module_pcm_pipewire.so, or nothing.
plugin_dir() {
    local d
    for d in "${TONKELO_PIPEWIRE_ALSA_DIR:-}" \
        "/usr/lib/$(gcc -print-multiarch 2>/dev/null)/alsa-lib" \
        /usr/local/lib/tonkelo-tests/pipewire-alsa/usr/lib/*/alsa-lib \
        /usr/lib64/alsa-lib /usr/lib/alsa-lib; do
        if [[ -n $d && -f $d/libasound_module_pcm_pipewire.so ]]; then
            echo "$d"
            return
        fi
    done
}

# start_session: pipewire and wireplumber, until the node records; pipewire's
# id goes to $TONKELO_SERVER_PID_FILE.
start_session() {
    # A killed server leaves its sockets behind, which would pass for a new
    # one's before it listens.
    rm -f "$XDG_RUNTIME_DIR"/pipewire-0*
    pipewire >>"$TONKELO_PIPEWIRE_DIR/pipewire.log" 2>&1 &
    echo $! >"$TONKELO_SERVER_PID_FILE"
    for _ in $(seq 100); do
        timeout 5 pw-cli info 0 >/dev/null 2>&1 && break
        sleep 0.1
    done
    wireplumber >>"$TONKELO_PIPEWIRE_DIR/wireplumber.log" 2>&1 &
    echo $! >"$TONKELO_PIPEWIRE_DIR/wireplumber.pid"
    # Recording through the plugin needs wireplumber to link the stream: the
    # first few blocks show that the whole road works.
    local got=0
    for _ in $(seq 20); do
        got=$(timeout 5 arecord -q -D tonkelo_pipewire -f FLOAT_LE -r 44100 -c 1 -t raw 2>/dev/null |
            head -c 8192 | wc -c)
        ((got == 8192)) && return 0
        sleep 0.2
    done
    echo "with-pipewire.sh: the private PipeWire session did not record" >&2
    tail -n 20 "$TONKELO_PIPEWIRE_DIR/pipewire.log" "$TONKELO_PIPEWIRE_DIR/wireplumber.log" >&2
    return 1
}

# stop_session: wireplumber, then pipewire, each given 5 s to end.
stop_session() {
    local f pid
    for f in "$TONKELO_PIPEWIRE_DIR/wireplumber.pid" "$TONKELO_SERVER_PID_FILE"; do
        pid=$(cat "$f" 2>/dev/null)
        [[ -n $pid ]] && kill -0 "$pid" 2>/dev/null || continue
        kill -CONT "$pid" 2>/dev/null
        kill "$pid" 2>/dev/null
        for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        kill -9 "$pid" 2>/dev/null
    done
}

if [[ ${1:-} == --restart ]]; then
    if [[ -z ${TONKELO_PIPEWIRE_DIR:-} ]]; then
        echo "with-pipewire.sh --restart: only from a command that with-pipewire.sh runs" >&2
        exit 2
    fi
    stop_session
    start_session
    exit
fi

plugin=$(plugin_dir)
if [[ -z $plugin ]]; then
    echo "with-pipewire.sh: PipeWire's ALSA plugin is missing; run scripts/install-deps.sh test" >&2
    exit 1
fi

tmp=$(mktemp -d "${TMPDIR:-/tmp}/tonkelo-pipewire.XXXXXX")
export XDG_RUNTIME_DIR="$tmp/run" HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/.config"
export TONKELO_PIPEWIRE_DIR="$tmp" TONKELO_SERVER_PID_FILE="$tmp/pipewire.pid"
export TONKELO_SERVER_RESTART="$(realpath "$0") --restart"
unset PULSE_SERVER PULSE_SINK PULSE_SOURCE PIPEWIRE_REMOTE PIPEWIRE_RUNTIME_DIR
mkdir -p "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME/pipewire/pipewire.conf.d"
chmod 700 "$XDG_RUNTIME_DIR"
cat >"$XDG_CONFIG_HOME/pipewire/pipewire.conf.d/guitar.conf" <<'CONF'
# The capture's rate, so that nothing on the road resamples.
context.properties = {
    default.clock.rate = 44100
}
context.objects = [
    { factory = adapter
      args = {
          factory.name   = support.null-audio-sink
          node.name      = "guitar"
          media.class    = "Audio/Duplex"
          audio.position = [ MONO ]
          audio.rate     = 44100
      }
    }
]
CONF
# WirePlumber 0.4 (Debian 12) stops starting up when its Bluetooth monitor's
# logind plugin finds no systemd login state, as in a container or chroot;
# the session needs no Bluetooth seat.
mkdir -p "$XDG_CONFIG_HOME/wireplumber/bluetooth.lua.d"
echo 'bluez_monitor.properties["with-logind"] = false' \
    >"$XDG_CONFIG_HOME/wireplumber/bluetooth.lua.d/51-no-logind.lua"
cat >"$HOME/.asoundrc" <<ASOUND
pcm_type.pipewire { lib "$plugin/libasound_module_pcm_pipewire.so" }
pcm.tonkelo_pipewire { type pipewire capture_node "guitar" playback_node "guitar" }
ASOUND

cleanup() {
    stop_session
    if [[ -n ${bus_pid:-} ]]; then kill "$bus_pid" 2>/dev/null; fi
    rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

bus_pid=$(dbus-daemon --session --fork --address="unix:path=$tmp/bus" --print-pid)
export DBUS_SESSION_BUS_ADDRESS="unix:path=$tmp/bus"
start_session || exit 1
export TONKELO_PLAY="pw-play --target guitar" TONKELO_CAPTURE_DEVICE=tonkelo_pipewire
"$@"
