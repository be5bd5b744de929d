#!/usr/bin/env bash
# Starts Tonkelo as a user of a Wayland desktop would, on a private headless
# weston, and looks at it through weston's screenshots: the splash first
# (500x340), then the main window fading in, every window carrying the app id
# org.tonkelo.Tonkelo, and not one "does not support setting window opacity"
# warning. Weston headless has no input devices, so the program is ended as a
# session ends it, with SIGTERM; it must exit with status 0.
#
#   wayland_program.sh TONKELO
#
# The fade is watched frame by frame: the program is stopped (SIGSTOP) as
# soon as it creates its main window, then let run for a moment at a time,
# with a screenshot between, so that a loaded machine slows the steps down
# rather than hiding them. With TONKELO_E2E_SHOTS=DIR set, the screenshots
# are copied to DIR. Exits 77 (skipped) without weston. On failure the
# screenshots and logs are kept, and their folder is named on the last line.
set -u

if [[ $# -ne 1 ]]; then
    echo "usage: $0 TONKELO" >&2
    exit 2
fi
tonkelo=$1
for tool in weston weston-screenshooter convert; do
    if ! command -v "$tool" >/dev/null; then
        echo "no $tool here: the program is not checked on Wayland"
        exit 77
    fi
done

check_name=wayland_program
work=$(mktemp -d "${TMPDIR:-/tmp}/tonkelo-wayland.XXXXXX")
mkdir -p "$work/shots"
weston_pid="" app_pid="" watcher_pid="" passed=0

cleanup() {
    [[ -n $watcher_pid ]] && kill "$watcher_pid" 2>/dev/null
    if [[ -n $app_pid ]] && kill -0 "$app_pid" 2>/dev/null; then
        kill -CONT "$app_pid" 2>/dev/null
        kill -9 "$app_pid" 2>/dev/null
    fi
    [[ -n $weston_pid ]] && kill "$weston_pid" 2>/dev/null
    wait 2>/dev/null
    if [[ -n ${TONKELO_E2E_SHOTS:-} ]]; then
        mkdir -p "$TONKELO_E2E_SHOTS" && cp "$work"/*.png "$TONKELO_E2E_SHOTS"/ 2>/dev/null
    fi
    end_work
}
trap cleanup EXIT
trap 'exit 130' INT TERM

fail() {
    # Without the protocol's lines, which WAYLAND_DEBUG adds.
    report_failure "$*" '^\['
    exit 1
}

# shellcheck source=../../../headless/xvfb.sh
source "$(dirname "$0")/../../../headless/xvfb.sh"

# A private socket in the runtime folder with-pulse.sh made, or in our own;
# the sound server keeps its socket there, so the folder stays.
if [[ -z ${XDG_RUNTIME_DIR:-} ]]; then
    export XDG_RUNTIME_DIR=$work/run
    mkdir -m 700 "$XDG_RUNTIME_DIR"
fi
socket=tonkelo-e2e-$$
cat >"$work/weston.ini" <<'INI'
[core]
idle-time=0
[shell]
background-color=0xff808080
panel-position=none
locking=false
INI
# Weston 10 (Debian 12) names backends by file; from 12 on by name, with the
# renderer chosen apart. Without pixman the headless output renders nothing.
version=$(weston --version 2>/dev/null | grep -o '[0-9][0-9]*' | head -n1)
if ((${version:-0} >= 12)); then
    backend=(--backend=headless --renderer=pixman)
else
    backend=(--backend=headless-backend.so --use-pixman)
fi

step "starting weston ${version:-?} headless"
# --debug opens the screenshot protocol.
weston "${backend[@]}" --width=1280 --height=1024 --socket="$socket" \
    --config="$work/weston.ini" --idle-time=0 --debug >"$work/weston.log" 2>&1 &
weston_pid=$!
wait_for 30 test -S "$XDG_RUNTIME_DIR/$socket" || fail "weston did not start: $(tail -5 "$work/weston.log")"
export WAYLAND_DISPLAY=$socket QT_QPA_PLATFORM=wayland
unset DISPLAY

# shot NAME: a screenshot of the whole output as $work/NAME.png.
shot() {
    rm -f "$work/shots"/*.png
    (cd "$work/shots" && weston-screenshooter >/dev/null 2>&1) || return 1
    local file
    file=$(ls "$work/shots"/*.png 2>/dev/null | head -n1)
    [[ -n $file ]] && mv "$file" "$work/$1.png"
}
# Bounding box WxH+X+Y of what is not the grey background (empty: nothing).
drawn_box() {
    convert "$1" -fuzz 3% -fill white -opaque '#808080' -fill black +opaque white \
        -format '%@' info: 2>/dev/null | grep -v '^0x0'
}
# Mean alpha (0 to 1) of a box of a screenshot. Weston copies an opaque
# window's pixels as they are, so pixels the program never painted come out
# transparent in the screenshot (and black on a screen).
box_alpha() { convert "$1" -crop "$2" +repage -alpha extract -format '%[fx:mean]' info:; }
# Mean brightness (0 to 1) of a box of a picture.
box_mean() { convert "$1" -crop "$2" +repage -colorspace Gray -format '%[fx:mean]' info:; }

background_ready() {
    shot background && [[ -z $(drawn_box "$work/background.png") ]] &&
        [[ $(box_mean "$work/background.png" 1280x1024+0+0) == 0.50* ]]
}
wait_for 30 background_ready || fail "weston's desktop never showed its grey background"

step "starting tonkelo"
# The client's protocol log shows the windows' app ids and titles.
WAYLAND_DEBUG=client "$tonkelo" >"$work/tonkelo.log" 2>&1 &
app_pid=$!
# Stops the program the moment its main window exists, before its first frame.
(
    tail -n +1 -F "$work/tonkelo.log" 2>/dev/null | grep -m1 -q 'set_title("🎸 Tonkelo")'
    kill -STOP "$app_pid" && touch "$work/stopped"
) &
watcher_pid=$!

size_between() { # size_between WxH+X+Y MIN_W MAX_W MIN_H MAX_H
    local w=${1%%x*} rest=${1#*x}
    local h=${rest%%+*}
    ((w >= $2 && w <= $3 && h >= $4 && h <= $5))
}

step "waiting for the splash screen (500x340)"
splash_seen() {
    app_alive
    [[ -e $work/stopped ]] && fail "the main window came before the splash was seen"
    shot splash || return 1
    local box
    box=$(drawn_box "$work/splash.png")
    # Its outermost pixel is transparent, and the glow's faint edge may fall
    # under the threshold while it fades in.
    [[ -n $box ]] && size_between "$box" 480 500 320 340
}
wait_for 30 splash_seen || fail "no 500x340 splash appeared; last drawn: $(drawn_box "$work/splash.png")"
# Drawn alone: with the main window beside it the box would be larger.
echo "splash drawn alone at $(drawn_box "$work/splash.png")"

step "waiting for the main window, then stepping its fade-in"
wait_for 30 test -e "$work/stopped" || fail "no main window (titled 🎸 Tonkelo) within 30 s"
# Until the screen has stayed the same for 12 steps running, once the window
# is drawn: a starved step may change nothing, a finished fade changes nothing
# for good. Only the frames that differ from the one before are kept.
frames=() same=0 previous=""
for i in $(seq -w 1 80); do
    kill -CONT "$app_pid"
    sleep 0.03
    kill -STOP "$app_pid"
    shot "fade-$i" || fail "no screenshot during the fade"
    if [[ -n $previous ]] && cmp -s "$work/$previous.png" "$work/fade-$i.png"; then
        rm "$work/fade-$i.png"
        if [[ -n $(drawn_box "$work/$previous.png") ]]; then
            same=$((same + 1))
            ((same >= 12)) && break
        fi
        continue
    fi
    same=0
    previous=fade-$i
    frames+=("fade-$i")
done
kill -CONT "$app_pid"
sleep 2
app_alive
shot main || fail "no screenshot of the main window"
main_box=$(drawn_box "$work/main.png")
echo "main window drawn at $main_box"
# 540 wide plus the frame Qt draws itself, as weston draws none.
[[ -n $main_box ]] && size_between "$main_box" 540 560 720 1024 ||
    fail "the main window is drawn at '$main_box', not 540 wide and 720 or more high"
final=$(box_mean "$work/main.png" "$main_box")
[[ $(box_alpha "$work/main.png" "$main_box") == 1 ]] ||
    fail "the main window has unpainted (transparent) pixels at the end"

# Frames that show the window whole, darker than it ends: the fade's steps.
levels=() last=0
for frame in "${frames[@]}"; do
    [[ $(drawn_box "$work/$frame.png") == "$main_box" ]] || continue
    level=$(box_mean "$work/$frame.png" "$main_box")
    awk -v a="$level" -v b="$last" 'BEGIN { exit !(a < b - 0.002) }' &&
        fail "the window grew darker during the fade ($last, then $level in $frame)"
    last=$level
    alpha=$(box_alpha "$work/$frame.png" "$main_box")
    [[ $alpha == 1 ]] || fail "$frame shows unpainted (transparent) pixels: mean alpha $alpha"
    awk -v a="$level" -v f="$final" 'BEGIN { exit !(a < f - 0.005) }' && levels+=("$level")
done
distinct=$(printf '%s\n' "${levels[@]}" | awk '{ printf "%.3f\n", $1 }' | sort -u | wc -l)
echo "fade levels seen: ${levels[*]:-none}; full: $final"
((distinct >= 2)) || fail "the fade-in showed $distinct level(s) below the final one, not a fade"

step "checking the windows' app ids and the warnings"
toplevels=$(grep -c 'get_toplevel' "$work/tonkelo.log")
ids=$(grep -c 'set_app_id("org.tonkelo.Tonkelo")' "$work/tonkelo.log")
other=$(grep 'set_app_id(' "$work/tonkelo.log" | grep -vc 'org.tonkelo.Tonkelo')
echo "$toplevels windows, $ids with the app id"
((toplevels == 2 && ids == 2 && other == 0)) ||
    fail "windows and app ids differ: $toplevels windows, $ids set to org.tonkelo.Tonkelo, $other other"
warnings=$(grep -c 'does not support setting window opacity' "$work/tonkelo.log")
((warnings == 0)) || fail "$warnings opacity warnings"

step "ending it as a session does (SIGTERM)"
kill -TERM "$app_pid"
expect_clean_exit SIGTERM

passed=1
echo "wayland_program: passed"
