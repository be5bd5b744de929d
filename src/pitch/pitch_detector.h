#pragma once

#include <cstddef>
#include <span>

namespace tonkelo {

class DetectorWorkspace;

// Silence threshold: blocks whose RMS (full scale) is below this have no pitch.
inline constexpr double MIN_RMS = 0.01;

// Fundamental frequency of one block of samples in hertz, or -1.0 when the
// block has no usable pitch. `sr` is the sample rate in hertz. Safe to call
// from any thread; after the first block of a given length on a thread it
// allocates nothing.
double autocorrelate(std::span<const float> buf, int sr);
// The same with the caller's own work arrays, which a real-time caller makes
// ready before its first block (see DetectorWorkspace); not shared between
// threads at once.
double autocorrelate(std::span<const float> buf, int sr, DetectorWorkspace& workspace);

// Optional: does the one-off planning of the transforms for blocks of
// `block_length` samples now, for every length their trimming can leave
// (about 10 ms for 2048, once per program), so that no block on the audio
// thread plans or waits for the planner's lock.
void prepare_autocorrelate(std::size_t block_length);

} // namespace tonkelo
