#pragma once

#include <cstddef>
#include <span>

namespace tonkelo {

// Frequencies strictly inside this range count as a pitch; anything else,
// the detector's -1.0 included, is reported as silence.
inline constexpr double MIN_PITCH_HZ = 50.0;
inline constexpr double MAX_PITCH_HZ = 1500.0;

inline bool is_pitch_in_range(double freq) {
    return freq > MIN_PITCH_HZ && freq < MAX_PITCH_HZ;
}

// Number of channels to open on a device that offers `max_input_channels`:
// at most two, and one when the device reports none.
int stream_channel_count(int max_input_channels);

// Index (0 or 1) of the channel with the larger RMS in `frames` interleaved
// frames of `channels` channels; a tie goes to the first. Channels beyond the
// second are never looked at.
int louder_channel(const float* interleaved, std::size_t frames, int channels);

// Copies channel `channel` of interleaved frames into `out` (out.size() frames).
void copy_channel(const float* interleaved, int channels, int channel, std::span<float> out);

} // namespace tonkelo
