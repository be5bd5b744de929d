#!/usr/bin/env bash
# Installs what Tonkelo needs and is not there yet.
#
#   install-deps.sh build   compiler, CMake, Qt 6, PortAudio, FFTW, rsvg-convert
#                           for the icon, and what `make deb` needs
#   install-deps.sh test    the above, plus what the tests use: a private
#                           PulseAudio server and PipeWire session (with the
#                           D-Bus daemon), ALSA's pulse plugin, fluidsynth
#                           with a GM soundfont, sox, Xvfb, xdotool, ImageMagick,
#                           GoogleTest, fonts, AT-SPI and its Python bindings
#                           for the screen-reader check, the validators of
#                           the installed files (desktop-file-utils,
#                           appstream, man-db, lintian), and weston with Qt's
#                           Wayland plugin for the check on Wayland
#   install-deps.sh bench   the build set plus Google Benchmark
#   install-deps.sh format  clang-format alone, for `make format`
#
# Knows apt-get (Debian, Ubuntu), dnf (Fedora) and pacman (Arch). Runs the
# package manager as root, or through sudo when not root; with neither, names
# the missing packages and the command to run as root.
set -euo pipefail

what=${1:-build}

apt_build=(build-essential cmake pkg-config qt6-base-dev qt6-base-dev-tools libgl-dev
    portaudio19-dev libfftw3-dev librsvg2-bin dpkg-dev file)
apt_test=(libgtest-dev libx11-dev pulseaudio pulseaudio-utils libasound2-plugins alsa-utils
    pipewire pipewire-bin wireplumber dbus at-spi2-core python3-pyatspi
    fluidsynth fluid-soundfont-gm sox xvfb xauth xdotool x11-utils imagemagick
    fonts-noto-color-emoji fonts-dejavu-core desktop-file-utils appstream man-db lintian
    weston qt6-wayland)
apt_bench=(libbenchmark-dev)
apt_format=(clang-format)

dnf_build=(gcc-c++ make cmake pkgconf-pkg-config qt6-qtbase-devel portaudio-devel fftw-devel
    librsvg2-tools)
dnf_test=(gtest-devel libX11-devel pulseaudio pulseaudio-utils alsa-plugins-pulseaudio alsa-utils
    pipewire pipewire-utils wireplumber dbus-daemon at-spi2-core python3-pyatspi
    fluidsynth fluid-soundfont-gm sox xorg-x11-server-Xvfb xorg-x11-xauth xdotool xprop xwininfo
    ImageMagick google-noto-color-emoji-fonts dejavu-sans-fonts desktop-file-utils appstream man-db
    weston qt6-qtwayland)
dnf_bench=(google-benchmark-devel)
dnf_format=(clang-tools-extra)

pacman_build=(base-devel cmake pkgconf qt6-base portaudio fftw librsvg)
pacman_test=(gtest libx11 pulseaudio alsa-plugins alsa-utils pipewire wireplumber dbus
    at-spi2-core python-atspi
    fluidsynth soundfont-fluid sox
    xorg-server-xvfb xorg-xauth xdotool xorg-xprop xorg-xwininfo imagemagick noto-fonts-emoji ttf-dejavu
    desktop-file-utils appstream man-db weston qt6-wayland)
pacman_bench=(benchmark)
pacman_format=(clang)

case "$what" in
build | test | bench | format) ;;
*)
    echo "usage: $0 build|test|bench|format" >&2
    exit 2
    ;;
esac

# install_missing PACKAGES... -- COMMAND...: runs the package manager's
# COMMAND as root, through sudo, or else says what to run as root.
install_missing() {
    local missing=() cmd
    while [[ $1 != -- ]]; do
        missing+=("$1")
        shift
    done
    shift
    cmd=$*
    if [[ $(id -u) -eq 0 ]]; then
        echo "Installing: ${missing[*]}"
        env DEBIAN_FRONTEND=noninteractive sh -c "$cmd"
    elif command -v sudo >/dev/null; then
        echo "Installing: ${missing[*]}"
        sudo env DEBIAN_FRONTEND=noninteractive sh -c "$cmd"
    else
        echo "install-deps.sh: these packages are missing: ${missing[*]}" >&2
        echo "install-deps.sh: run this as root, then try again:" >&2
        echo "  $cmd" >&2
        exit 1
    fi
}

pick() { # pick PREFIX: the package list for $what
    local p=$1 list=()
    if [[ $what == format ]]; then
        eval "printf '%s\\n' \"\${${p}_format[@]}\""
        return
    fi
    eval "list=(\"\${${p}_build[@]}\")"
    if [[ $what == test ]]; then eval "list+=(\"\${${p}_test[@]}\")"; fi
    if [[ $what == bench ]]; then eval "list+=(\"\${${p}_bench[@]}\")"; fi
    printf '%s\n' "${list[@]}"
}

if command -v apt-get >/dev/null; then
    mapfile -t wanted < <(pick apt)
    missing=()
    for p in "${wanted[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    if ((${#missing[@]})); then
        install_missing "${missing[@]}" -- \
            "apt-get update -qq && apt-get install -y -qq --no-install-recommends ${missing[*]}"
    fi
    # PipeWire's ALSA plugin, for the tests on PipeWire. Its package conflicts
    # with pulseaudio, which the other sound tests run on, so it is unpacked
    # into a folder of its own, where headless/with-pipewire.sh finds it.
    pw_alsa=/usr/local/lib/tonkelo-tests/pipewire-alsa
    if [[ $what == test ]] && ! dpkg-query -W -f='${Status}' pipewire-alsa 2>/dev/null |
        grep -q "install ok installed" && [[ ! -d $pw_alsa/usr ]]; then
        install_missing pipewire-alsa -- "d=\$(mktemp -d) && cd \$d && apt-get update -qq &&
            apt-get download pipewire-alsa && mkdir -p $pw_alsa &&
            dpkg-deb -x pipewire-alsa_*.deb $pw_alsa; s=\$?; rm -rf \$d; exit \$s"
    fi
elif command -v dnf >/dev/null; then
    mapfile -t wanted < <(pick dnf)
    missing=()
    for p in "${wanted[@]}"; do rpm -q "$p" >/dev/null 2>&1 || missing+=("$p"); done
    if ((${#missing[@]})); then install_missing "${missing[@]}" -- "dnf install -y ${missing[*]}"; fi
elif command -v pacman >/dev/null; then
    mapfile -t wanted < <(pick pacman)
    missing=()
    for p in "${wanted[@]}"; do pacman -Q "$p" >/dev/null 2>&1 || missing+=("$p"); done
    if ((${#missing[@]})); then
        install_missing "${missing[@]}" -- "pacman -S --needed --noconfirm ${missing[*]}"
    fi
else
    echo "install-deps.sh: no apt-get, dnf or pacman here; install by hand:" >&2
    pick apt >&2
    exit 1
fi
