/*
 * Turns a frequency into a note name, a string or a deviation in cents by taking base-2 logarithms
 * of frequency ratios. One shared test keeps zero, negative and non-finite frequencies away from
 * the logarithms, and no state is kept between calls.
 */
#include "pitch/tuning.h"

#include <climits>
#include <cmath>

namespace tonkelo {

namespace {

bool usable(double f) {
    return std::isfinite(f) && f > 0.0;
}

// std::nearbyint honours the current rounding mode, which nothing in the
// program changes from round-to-nearest-even.
int round_even(double v) {
    const double r = std::nearbyint(v);
    // Negated, so that NaN also ends here and never reaches the cast, which is undefined for
    // values an int cannot hold.
    if (!(r > double(INT_MIN))) {
        return INT_MIN;
    }
    if (!(r < double(INT_MAX))) {
        return INT_MAX;
    }
    return static_cast<int>(r);
}

// Rounds towards minus infinity where `/` truncates: -1 / 12 gives 0 with remainder -1, so the
// result is -1.
int floor_div(int a, int b) {
    const int q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

int floor_mod(int a, int b) {
    return a - floor_div(a, b) * b;
}

} // namespace

NoteInfo freq_to_note(double freq) {
    if (!usable(freq)) {
        return {"", 0, 0};
    }
    const double s = 12.0 * std::log2(freq / 440.0);
    const double k = std::nearbyint(s);
    const int cents = round_even(100.0 * (s - k));
    // Semitones from C4 instead of A4, so that octaves change at C: 82.41 Hz gives k = -29 and m =
    // -20, hence index 4 and octave 2.
    const int m = static_cast<int>(k) + 9;
    return {NOTE_NAMES[static_cast<std::size_t>(floor_mod(m, 12))], floor_div(m, 12) + 4, cents};
}

StringChoice closest_string(double freq, int locked) {
    if (locked >= 0 && locked < static_cast<int>(STANDARD_TUNING.size())) {
        return {locked, STANDARD_TUNING[static_cast<std::size_t>(locked)]};
    }
    int best = 0;
    if (usable(freq)) {
        double best_dist = std::abs(std::log2(freq / STANDARD_TUNING[0].freq));
        for (int i = 1; i < static_cast<int>(STANDARD_TUNING.size()); ++i) {
            const double d =
                std::abs(std::log2(freq / STANDARD_TUNING[static_cast<std::size_t>(i)].freq));
            if (d < best_dist) {
                best_dist = d;
                best = i;
            }
        }
    }
    return {best, STANDARD_TUNING[static_cast<std::size_t>(best)]};
}

int cents_from_target(double freq, double target_freq) {
    if (!usable(freq) || !usable(target_freq)) {
        return 0;
    }
    return round_even(1200.0 * std::log2(freq / target_freq));
}

} // namespace tonkelo
