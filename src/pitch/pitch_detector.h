#pragma once

#include "pitch/autocorrelation.h"
#include "pitch/period_refinement.h"

#include <cstddef>
#include <span>
#include <vector>

namespace tonkelo {

// Silence threshold: blocks whose RMS (full scale) is below this have no pitch.
inline constexpr double MIN_RMS = 0.01;

// The notes a tuner reports: a frequency strictly inside this range is a
// pitch; anything else, the detector's -1.0 included, counts as silence.
inline constexpr double MIN_PITCH_HZ = 50.0;
inline constexpr double MAX_PITCH_HZ = 1500.0;

inline bool is_pitch_in_range(double freq) {
    return freq > MIN_PITCH_HZ && freq < MAX_PITCH_HZ;
}

// Finds the fundamental frequency of blocks of samples by autocorrelation.
// Made for one sample rate and a largest block length, before the blocks
// come: it plans its transforms and allocates its arrays then, so that
// detect() does neither and may run on a real-time thread. One object serves
// one thread at a time.
//
// It remembers the three blocks before and what it read there, as a stream of
// consecutive blocks is read: a noisy block of the same note is refined over
// them and itself, and a fading note is not left for one of its harmonics. A block that
// does not follow the one before (another stream) may be read as if it did,
// but only for the refinement, within the note the two share.
class PitchDetector {
public:
    PitchDetector(int sample_rate, std::size_t longest_block);

    // The fundamental frequency of `block` in hertz, or -1.0 when it has no
    // usable pitch. A block longer than longest_block() has none.
    double detect(std::span<const float> block);

    int sample_rate() const { return _sample_rate; }
    std::size_t longest_block() const { return _longest_block; }

private:
    struct Reading {
        double hz = -1.0;
        double rms = 0.0;
        double clarity = 0.0;   // how well the block repeats at the period read
        bool held_back = false; // no pitch, as it read a harmonic of the note held
    };
    Reading _read(std::span<const float> block);
    double _refined_period(std::span<const float> block, std::span<const float> kept,
                           double kept_energy, double period, double hz);

    int _sample_rate;
    std::size_t _longest_block;
    // Trimming keeps at most one sample less than the block.
    detail::Autocorrelation _autocorrelation;
    // The blocks before and the current one, end to end: two, three or four.
    detail::Autocorrelation _joined_autocorrelation;
    detail::Autocorrelation _three_autocorrelation;
    detail::Autocorrelation _four_autocorrelation;
    detail::PeriodRefinement _refinement;
    std::vector<float> _joined;
    std::size_t _previous_size = 0; // of each block kept
    std::size_t _kept = 0;          // blocks kept before the current one, at most 3
    Reading _previous, _before_previous, _earliest;
    // The note read last, kept over blocks without a pitch until the level
    // falls under the gate.
    Reading _held;
};

// The frequency of one block as PitchDetector reads it, with a detector made
// for this one call (which plans and allocates: not for a real-time thread).
// `sr` is the sample rate in hertz.
double autocorrelate(std::span<const float> buf, int sr);

} // namespace tonkelo
