#!/usr/bin/env bash
# Feeds tones of known pitch, synthesised by sox, through tonkelo-detect.
#   detect_tool_test.sh PATH_TO_TONKELO_DETECT
set -u
# The checks run at the end of pipelines; their failures must count here.
shopt -s lastpipe
tool=$1
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# Every line must be within 0.1 cent of the frequency; $3 lines are expected.
expect_pitch() { # NAME FREQ LINES (samples on stdin)
    local out
    out=$("$tool") || {
        fail "$1: exit status $?"
        return
    }
    local lines
    lines=$(printf '%s\n' "$out" | grep -c .)
    [[ $lines -eq $3 ]] || fail "$1: $lines lines, wanted $3"
    printf '%s\n' "$out" | awk -v f="$2" -v name="$1" '
        { c = 1200 * log($1 / f) / log(2); if ($1 <= 0 || c > 0.1 || c < -0.1) { bad++; worst = $1 } }
        END { if (bad) { printf "FAIL: %s: %d blocks off, e.g. %s against %s\n", name, bad, worst, f; exit 1 } }' ||
        failures=$((failures + 1))
}

synth() { sox -n -r 44100 -t f32 - synth "$@"; }

# One second: 44100 samples, 21 whole blocks.
for f in 82.41 110 146.83 196 246.94 329.63 440 1000; do
    synth 1 sine "$f" vol 0.5 | expect_pitch "sine $f Hz" "$f" 21
    synth 1 sine "$f" vol 0.02 | expect_pitch "quiet sine $f Hz" "$f" 21
done

# Harmonic tones whose fundamental is much weaker than the next harmonics.
for f in 82.41 110 146.83 196 246.94 329.63; do
    h() { awk -v f="$f" -v k="$1" 'BEGIN { printf "%.6f", f * k }'; }
    synth 1 sine "$f" sine "$(h 2)" sine "$(h 3)" sine "$(h 4)" sine "$(h 5)" \
        remix 1v0.04,2v0.3,3v0.2,4v0.15,5v0.1 |
        expect_pitch "weak fundamental $f Hz" "$f" 21
done

# Noise from sox: rumble (brown noise) once read as a note on a fifth of its
# blocks. At most this share of blocks may be called a note (50 to 1500 Hz).
expect_few_notes() { # NAME PERCENT (samples on stdin)
    "$tool" | awk -v most="$2" -v name="$1" '
        { n++; if ($1 > 50 && $1 < 1500) notes++ }
        END { if (n == 0 || 100 * notes > most * n) { printf "FAIL: %s: %d of %d blocks called a note\n", name, notes, n; exit 1 } }' ||
        failures=$((failures + 1))
}
for vol in 0.05 0.2 0.6; do
    synth 10 whitenoise vol "$vol" | expect_few_notes "white noise, vol $vol" 0
    synth 10 pinknoise vol "$vol" | expect_few_notes "pink noise, vol $vol" 0.5
    synth 10 brownnoise vol "$vol" | expect_few_notes "brown noise, vol $vol" 5
done

out=$(synth 1 sine 110 vol 0 | "$tool")
[[ $(printf '%s\n' "$out" | sort -u) == "-1.0000" ]] || fail "silence: $(printf '%s\n' "$out" | sort -u | head -3)"

# A trailing partial block is ignored: 3000 samples make one block.
out=$(synth 3000s sine 220 vol 0.5 | "$tool")
[[ $(printf '%s\n' "$out" | grep -c .) -eq 1 ]] || fail "partial block: got '$out'"
out=$(synth 2047s sine 220 vol 0.5 | "$tool")
[[ -z $out ]] || fail "short input: got '$out'"
out=$("$tool" </dev/null)
[[ $? -eq 0 && -z $out ]] || fail "empty input"

"$tool" --help >/dev/null 2>&1
[[ $? -eq 2 ]] || fail "--help does not exit 2"
"$tool" --help 2>/dev/null | grep -q "usage: tonkelo-detect" || fail "--help prints no usage"
"$tool" --bogus </dev/null >/dev/null 2>&1
[[ $? -eq 2 ]] || fail "an unknown option does not exit 2"
if command -v script >/dev/null; then
    # Standard input on a terminal: usage, exit 2, without waiting for input.
    timeout 10 script -qec "$tool" /dev/null >/dev/null 2>&1
    [[ $? -eq 2 ]] || fail "a terminal on standard input does not exit 2"
fi

if ((failures)); then
    echo "$failures failures"
    exit 1
fi
echo "all passed"
