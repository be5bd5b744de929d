#include "audio/block_processing.h"

#include <algorithm>

namespace tonkelo {

int stream_channel_count(int max_input_channels) {
    return std::clamp(max_input_channels, 1, 2);
}

int louder_channel(const float* interleaved, std::size_t frames, int channels) {
    if (channels < 2 || frames == 0) {
        return 0;
    }
    // Comparing sums of squares over the same frame count orders the RMS the
    // same way without the division and square roots.
    double first = 0.0;
    double second = 0.0;
    for (std::size_t i = 0; i < frames; ++i) {
        const double a = interleaved[i * channels];
        const double b = interleaved[i * channels + 1];
        first += a * a;
        second += b * b;
    }
    return second > first ? 1 : 0;
}

void copy_channel(const float* interleaved, int channels, int channel, std::span<float> out) {
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = interleaved[i * channels + channel];
    }
}

} // namespace tonkelo
