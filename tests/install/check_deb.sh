#!/usr/bin/env bash
# Builds the Debian package from a finished build, as `make deb` does, and
# checks it: the file name, the control fields (the Depends that
# dpkg-shlibdeps computed must name Qt 6, PortAudio and FFTW and nothing the
# program does not link; the Recommends bring native Wayland and the emoji
# font), exactly the
# installed files plus Debian's copyright and changelog, and, where lintian
# is installed, no lintian errors. Exits 77 (skipped) without dpkg.
#
#   check_deb.sh BUILD_DIR APP_ID VERSION
set -u

if [[ $# -ne 3 ]]; then
    echo "usage: $0 BUILD_DIR APP_ID VERSION" >&2
    exit 2
fi
build=$1 id=$2 version=$3
for tool in dpkg dpkg-deb dpkg-shlibdeps cpack; do
    if ! command -v "$tool" >/dev/null; then
        echo "no $tool here: the Debian package is not checked"
        exit 77
    fi
done
work=$(mktemp -d "${TMPDIR:-/tmp}/tonkelo-deb.XXXXXX")
trap 'rm -rf "$work"' EXIT

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# shellcheck source=installed_files.sh
source "$(dirname "$0")/installed_files.sh"

if ! (cd "$build" && cpack -G DEB -B "$work") >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log" >&2
    echo "FAIL: cpack could not build the package" >&2
    exit 1
fi
deb=$work/tonkelo_${version}_$(dpkg --print-architecture).deb
if [[ ! -f $deb ]]; then
    echo "FAIL: no $(basename "$deb"); cpack made: $(cd "$work" && echo *.deb)" >&2
    exit 1
fi

field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == tonkelo ]] || fail "Package is '$(field Package)'"
[[ $(field Version) == "$version" ]] || fail "Version is '$(field Version)'"
[[ $(field Architecture) == "$(dpkg --print-architecture)" ]] || fail "Architecture is '$(field Architecture)'"
[[ $(field Section) == sound ]] || fail "Section is '$(field Section)'"
[[ $(field Maintainer) =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "Maintainer is '$(field Maintainer)'"
[[ -n $(field Homepage) ]] || fail "no Homepage"
description=$(field Description)
(($(wc -l <<<"$description") > 3)) || fail "the Description has no long text: '$description'"

depends=$(field Depends)
echo "Depends: $depends"
# One name per line, without versions or alternatives' bars.
names=$(tr ',|' '\n\n' <<<"$depends" | sed 's/(.*)//; s/^ *//; s/ *$//')
need() { # need WHAT REGEX
    grep -Eqx "$2" <<<"$names" || fail "Depends names no $1"
}
need "Qt 6 Widgets" 'libqt6widgets6(t64)?'
need "Qt 6 Gui" 'libqt6gui6(t64)?'
need "Qt 6 Core" 'libqt6core6(t64)?'
need PortAudio 'libportaudio2'
need FFTW 'libfftw3-(single|double)3'
# Only libraries the program links: the X11 platform plugin comes with Qt Gui.
others=$(grep -Evx 'libc6|libgcc-s1|libstdc\+\+6|libqt6(core|gui|widgets)6(t64)?|libportaudio2|libfftw3-(single|double)3' <<<"$names")
[[ -z $others ]] || fail "Depends names more than the program links: $others"

recommends=$(field Recommends)
echo "Recommends: $recommends"
for wanted in qt6-wayland fonts-noto-color-emoji; do
    tr ',' '\n' <<<"$recommends" | sed 's/^ *//; s/ *$//' | grep -qx "$wanted" ||
        fail "Recommends names no $wanted"
done

# The files, and nothing else: no tests, tools or benchmarks.
dpkg-deb -c "$deb" >"$work/contents"
expected=$( (installed_files | sed 's|^|usr/|'
    echo usr/share/doc/tonkelo/copyright
    echo usr/share/doc/tonkelo/changelog.gz) | sort)
actual=$(awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }' "$work/contents" | sort)
if [[ $actual != "$expected" ]]; then
    fail "the package holds other files than expected (<expected >packaged):"
    diff <(echo "$expected") <(echo "$actual") >&2
fi
if awk '$2 != "root/root"' "$work/contents" | grep -q .; then
    fail "files not owned by root:"
    awk '$2 != "root/root"' "$work/contents" >&2
fi
grep -q '^-rwxr-xr-x .* \./usr/bin/tonkelo$' "$work/contents" || fail "usr/bin/tonkelo is not 0755"

if command -v lintian >/dev/null; then
    lintian "$deb" >"$work/lintian.txt" 2>&1
    cat "$work/lintian.txt"
    if grep -q '^E: ' "$work/lintian.txt"; then fail "lintian reports errors"; fi
else
    echo "no lintian here: its checks were skipped"
fi

# With TONKELO_DEB_ROOTS set (Debian roots made by debootstrap, as root), the
# package is installed into each, Recommends included, as a user would.
for root in ${TONKELO_DEB_ROOTS:-}; do
    "$(dirname "$0")/install_in_root.sh" "$root" "$deb" || fail "the package did not install in $root"
done

if ((failures)); then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "Debian package OK: $(basename "$deb"), $(stat -c %s "$deb") bytes"
