#pragma once

#include <cstddef>
#include <span>

namespace tonkelo {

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
