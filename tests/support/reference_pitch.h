#pragma once

// A pitch reference that shares no code with the detector: long-window
// correlation over a note's whole sustain.

#include <cstddef>
#include <span>

namespace tonkelo::test {

// Range [begin, end) of samples.
struct SampleRange {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t size() const { return end > begin ? end - begin : 0; }
};

// The sustain of a rendered note: from just after its loudest capture block
// (past the attack) to the last block still louder than `floor_ratio` of that
// peak and than `min_rms`.
SampleRange sustain_range(std::span<const float> samples, double floor_ratio = 0.1,
                          double min_rms = 0.02);

// Pitch of a steady periodic sound over its whole length: the normalised
// cross-correlation between the signal and itself shifted by one period is
// searched near `expected_hz` (within +-`search_cents`), computed in double over
// every sample, and its peak refined by a parabola. Returns -1.0 when no clear
// peak is found.
double reference_pitch(std::span<const float> samples, int rate, double expected_hz,
                       double search_cents = 100.0);

// Pitch of a decaying note over its whole length, each part weighing alike:
// the level is first flattened (divided by a smooth RMS envelope), then
// reference_pitch is taken. For a note whose pitch glides, this is close to
// the time average of its period.
double sustain_pitch(std::span<const float> samples, int rate, double expected_hz,
                     double search_cents = 100.0);

// Pitch at one instant of a note whose pitch moves: the sustain pitch of five
// windows centred evenly over the `reach` samples around `centre`, each as
// short as holds four of the longest periods searched (in whole 1024-sample
// steps: 2048 samples above about 95 Hz, 3072 for a low E), fitted by a
// parabola in time and read at `centre`. Short windows over a short reach
// follow a pitch that wobbles within a few blocks, which longer ones average
// away. Returns -1.0 when a window has no clear peak or does not fit in
// `samples`.
double local_pitch(std::span<const float> samples, std::size_t centre, int rate, double expected_hz,
                   std::size_t reach = 6144, double search_cents = 100.0);

// Cents from `reference` to `hz`: 1200 log2(hz / reference), unrounded.
double cents_between(double hz, double reference);

} // namespace tonkelo::test
