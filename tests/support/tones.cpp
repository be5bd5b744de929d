/*
 * Computes test tones sample by sample in double precision and rounds to float at the end. The
 * angle is worked out afresh from the index, so no rounding error builds up over long tones.
 */
#include "tones.h"

#include <cmath>
#include <numbers>

namespace tonkelo::test {

std::vector<float> sine(double hz, double amplitude, std::size_t count, int rate, double phase) {
    std::vector<float> out(count);
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = static_cast<float>(
            amplitude * std::sin(2.0 * std::numbers::pi * hz * double(i) / rate + phase));
    }
    return out;
}

std::vector<float> harmonic_tone(double hz, std::span<const double> amplitudes, std::size_t count,
                                 int rate, double phase) {
    std::vector<float> out(count);
    for (std::size_t i = 0; i < count; ++i) {
        double v = 0.0;
        for (std::size_t h = 1; h <= amplitudes.size(); ++h) {
            // Shifting harmonic h by h * phase moves the whole waveform in time without changing
            // its shape. The sum is not scaled: amplitudes 0.3, 0.2 and 0.1 may peak at up to 0.6.
            v += amplitudes[h - 1] *
                 std::sin(2.0 * std::numbers::pi * hz * double(h) * double(i) / rate +
                          double(h) * phase);
        }
        out[i] = static_cast<float>(v);
    }
    return out;
}

} // namespace tonkelo::test
