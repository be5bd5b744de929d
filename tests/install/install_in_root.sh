#!/usr/bin/env bash
# Installs a Tonkelo package into a Debian root (a debootstrap tree) with
# apt-get, Recommends included, then checks that the program's libraries and
# both platform plugins resolve, and that the program starts as far as its
# display check: with Wayland named and no compositor it must say so in one
# line and exit 1, not abort. Run as root; the root is changed for good.
#
#   install_in_root.sh ROOT DEB
set -u

if [[ $# -ne 2 ]]; then
    echo "usage: $0 ROOT DEB" >&2
    exit 2
fi
root=$1 deb=$2
[[ -x $root/usr/bin/apt-get ]] || { echo "$root is no Debian root" >&2; exit 2; }

mounted=()
cleanup() {
    local m
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount "${mounted[i]}" 2>/dev/null; done
    rm -f "$root/tmp/$(basename "$deb")"
}
trap cleanup EXIT
for m in proc sys dev; do
    mountpoint -q "$root/$m" && continue
    mount --bind "/$m" "$root/$m" && mounted+=("$root/$m")
done
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null
cp "$deb" "$root/tmp/" || exit 1

in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }

echo "== $(cat "$root/etc/debian_version" 2>/dev/null): installing $(basename "$deb")"
in_root apt-get update -qq || exit 1
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
    "/tmp/$(basename "$deb")" >"$root/tmp/tonkelo-install.log" 2>&1 || {
    tail -30 "$root/tmp/tonkelo-install.log" >&2
    exit 1
}
failures=0
for pkg in tonkelo qt6-wayland fonts-noto-color-emoji; do
    in_root dpkg-query -W -f='${Package} ${Version}\n' "$pkg" || {
        echo "FAIL: $pkg is not installed" >&2
        failures=$((failures + 1))
    }
done
plugins=$(in_root sh -c 'ls /usr/lib/*/qt6/plugins/platforms/libq*.so')
for plugin in libqxcb.so libqwayland-generic.so; do
    path=$(grep "/$plugin\$" <<<"$plugins")
    if [[ -z $path ]]; then
        echo "FAIL: no $plugin installed" >&2
        failures=$((failures + 1))
        continue
    fi
    echo "$plugin from $(in_root dpkg -S "$path" | cut -d: -f1)"
done
for file in /usr/bin/tonkelo $plugins; do
    missing=$(in_root ldd "$file" | grep 'not found')
    if [[ -n $missing ]]; then
        echo "FAIL: $file misses: $missing" >&2
        failures=$((failures + 1))
    fi
done
out=$(in_root env QT_QPA_PLATFORM=wayland XDG_RUNTIME_DIR=/tmp WAYLAND_DISPLAY=none tonkelo 2>&1)
status=$?
echo "tonkelo without a compositor: status $status: $out"
if ((status != 1)) || [[ $(wc -l <<<"$out") -ne 1 ]]; then
    echo "FAIL: expected one line and status 1" >&2
    failures=$((failures + 1))
fi
((failures == 0))
