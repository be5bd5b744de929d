#!/usr/bin/env bash
# Installs the build into a temporary DESTDIR and checks what a desktop needs:
# exactly the program and its data, in their freedesktop places; the desktop
# entry and metadata pass their validators; each icon is a PNG of its size;
# the manual page renders without warnings. With Xvfb and xprop present, the
# installed program is started too: its splash and its main window must
# carry the icon and the WM_CLASS that the desktop entry names.
#
#   check_install.sh BUILD_DIR APP_ID
set -u

if [[ $# -ne 2 ]]; then
    echo "usage: $0 BUILD_DIR APP_ID" >&2
    exit 2
fi
build=$1 id=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/tonkelo-install.XXXXXX")
xvfb_pid="" app_pid=""
cleanup() {
    [[ -n $app_pid ]] && kill "$app_pid" 2>/dev/null
    [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# shellcheck source=installed_files.sh
source "$(dirname "$0")/installed_files.sh"

# Both ways of choosing where the files go.
DESTDIR=$work/dest cmake --install "$build" --prefix /usr >"$work/install.log" 2>&1 ||
    { cat "$work/install.log" >&2; fail "cmake --install with DESTDIR"; }
cmake --install "$build" --prefix "$work/prefix" >"$work/install-prefix.log" 2>&1 ||
    { cat "$work/install-prefix.log" >&2; fail "cmake --install --prefix"; }
for prefix in "$work/dest/usr" "$work/prefix"; do
    if ! diff <(installed_files | sort) <(cd "$prefix" && find . ! -type d | sed 's|^\./||' | sort) \
        >"$work/tree.diff"; then
        fail "installed tree under $prefix differs from the expected one (<expected >installed):"
        cat "$work/tree.diff" >&2
    fi
done
usr=$work/dest/usr

[[ -x $usr/bin/tonkelo ]] || fail "bin/tonkelo is not executable"

desktop=$usr/share/applications/$id.desktop
out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate failed"
[[ -z $out ]] || fail "desktop-file-validate: $out"
entry() { sed -n "s/^$1=//p" "$desktop"; }
[[ $(entry Exec) == tonkelo ]] || fail "Exec is not tonkelo"
[[ $(entry Icon) == "$id" ]] || fail "Icon is not $id"

# validate-tree also checks that the metadata's launchable names an
# installed desktop entry.
out=$(appstreamcli validate-tree --no-net "$work/dest" 2>&1) || fail "appstreamcli validate-tree failed"
if grep -E '^\s*[EW]:' <<<"$out" >&2; then fail "appstreamcli reports errors or warnings"; fi
out=$(appstreamcli validate --no-net "$usr/share/metainfo/$id.metainfo.xml" 2>&1) ||
    fail "appstreamcli validate failed"
if grep -E '^\s*[EW]:' <<<"$out" >&2; then fail "appstreamcli reports errors or warnings"; fi

# Width and height are the big-endian words at bytes 16 and 20 of a PNG.
for n in "${icon_sizes[@]}"; do
    png=$usr/share/icons/hicolor/${n}x$n/apps/$id.png
    signature=$(od -An -tx1 -N8 "$png" | tr -d ' \n')
    read -r w h < <(od -An -tu4 --endian=big -j16 -N8 "$png")
    [[ $signature == 89504e470d0a1a0a ]] || fail "$png is not a PNG"
    [[ $w == "$n" && $h == "$n" ]] || fail "$png is ${w}x$h, not ${n}x$n"
done
grep -q '<svg' "$usr/share/icons/hicolor/scalable/apps/$id.svg" || fail "the scalable icon is no SVG"

man_page=$usr/share/man/man1/tonkelo.1.gz
if MANWIDTH=80 man --warnings -l "$man_page" >"$work/man.txt" 2>"$work/man.err"; then
    [[ ! -s $work/man.err ]] || { cat "$work/man.err" >&2; fail "man warns about tonkelo.1"; }
    grep -q 'TONKELO(1)' "$work/man.txt" || fail "the manual page renders without its title"
else
    cat "$work/man.err" >&2
    fail "man cannot render tonkelo.1"
fi

# The running program, as a window manager sees it.
if command -v Xvfb >/dev/null && command -v xprop >/dev/null && command -v xdotool >/dev/null; then
    # shellcheck source=../../headless/xvfb.sh
    source "$(dirname "$0")/../../headless/xvfb.sh"
    wm_class=$(entry StartupWMClass)
    [[ -n $wm_class ]] || fail "the desktop entry has no StartupWMClass"
    windows() { xdotool search --onlyvisible --class "^$wm_class\$" 2>/dev/null; }
    # "Icon (48 x 48):" and so on, one line per size the window carries.
    icon_sizes_of() {
        xprop -id "$1" -notype _NET_WM_ICON 2>/dev/null | grep -o 'Icon ([0-9]* x [0-9]*)' |
            sed 's/Icon (\([0-9]*\) x .*/\1/' | sort -n | tr '\n' ' '
    }
    check_window() { # check_window ID WHAT
        local got
        got=$(icon_sizes_of "$1")
        # Qt's X11 plugin leaves out sizes above 128.
        [[ $got == "48 64 128 " ]] || fail "the $2 carries icons of sizes '$got'"
        xprop -id "$1" WM_CLASS | grep -q "\"$wm_class\"" || fail "the $2's WM_CLASS is not $wm_class"
    }
    if start_xvfb "$work"; then
        "$usr/bin/tonkelo" >"$work/tonkelo.log" 2>&1 &
        app_pid=$!
        if wait_for 30 windows >/dev/null; then
            splash=$(windows | head -n1)
            check_window "$splash" splash
            # The splash hands over to the main window after about 3 s.
            main_window() { windows | grep -vx "$splash"; }
            if wait_for 60 main_window >/dev/null; then
                check_window "$(main_window | head -n1)" "main window"
            else
                fail "no main window appeared"
            fi
        else
            cat "$work/tonkelo.log" >&2
            fail "the installed program showed no window"
        fi
    else
        fail "Xvfb did not start"
    fi
else
    echo "Xvfb, xprop or xdotool missing: the installed program was not started"
fi

if ((failures)); then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "installed tree OK"
