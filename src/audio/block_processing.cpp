/*
 * Reduces an interleaved block to one channel and looks for a pitch in it. process() picks the
 * channel with more energy, copies it out, limits its samples and runs the detector on that same
 * copy, so the reading's block is what the pitch was judged on.
 */
#include "audio/block_processing.h"

#include <algorithm>
#include <cmath>

namespace tonkelo {

BlockProcessor::BlockProcessor(int sample_rate, std::size_t block_frames, int channels)
    : _channels(stream_channel_count(channels))
    , _detector(sample_rate, block_frames) {}

BlockReading BlockProcessor::process(const float* interleaved, std::size_t frames) {
    // The only allocation here: the block that travels with the reading.
    BlockReading reading{AudioBlock(static_cast<qsizetype>(frames), 0.0f), std::nullopt};
    // Null input leaves the block all zeros, and the detector still runs on it.
    if (interleaved) {
        const int channel = louder_channel(interleaved, frames, _channels);
        std::span<float> out(reading.block.data(), reading.block.size());
        copy_channel(interleaved, _channels, channel, out);
        std::transform(out.begin(), out.end(), out.begin(), full_scale);
    }
    const double freq =
        _detector.detect(std::span<const float>(reading.block.constData(), reading.block.size()));
    // Out of range, freq stays empty, which the capture worker reports as silence.
    if (is_pitch_in_range(freq)) {
        reading.freq = freq;
    }
    return reading;
}

int stream_channel_count(int max_input_channels) {
    // 0 becomes 1 and 8 becomes 2.
    return std::clamp(max_input_channels, 1, 2);
}

float full_scale(float sample) {
    // NaN needs its own test, since clamp would return it unchanged; infinities end at -1 or +1.
    return std::isnan(sample) ? 0.0f : std::clamp(sample, -1.0f, 1.0f);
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
        // Limited before summing: a single NaN would spoil the whole sum.
        const double a = full_scale(interleaved[i * channels]);
        const double b = full_scale(interleaved[i * channels + 1]);
        first += a * a;
        second += b * b;
    }
    // A tie keeps channel 0.
    return second > first ? 1 : 0;
}

void copy_channel(const float* interleaved, int channels, int channel, std::span<float> out) {
    for (std::size_t i = 0; i < out.size(); ++i) {
        // With 2 channels, channel 1 and i = 3, this reads sample 7.
        out[i] = interleaved[i * channels + channel];
    }
}

} // namespace tonkelo
