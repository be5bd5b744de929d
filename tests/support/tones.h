#pragma once

// Synthetic tones at the capture rate unless told otherwise.

#include "audio/capture_format.h"

#include <cstddef>
#include <span>
#include <vector>

namespace tonkelo::test {

// x[i] = amplitude * sin(2 pi hz i / rate + phase)
std::vector<float> sine(double hz, double amplitude, std::size_t count, int rate = SAMPLE_RATE,
                        double phase = 0.0);

// Sum of harmonics: amplitudes[h - 1] is the peak amplitude of harmonic h, each
// starting at phase h * phase.
std::vector<float> harmonic_tone(double hz, std::span<const double> amplitudes, std::size_t count,
                                 int rate = SAMPLE_RATE, double phase = 0.0);

} // namespace tonkelo::test
