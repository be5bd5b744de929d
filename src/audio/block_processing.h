#pragma once

#include "audio/audio_block.h"
#include "pitch/pitch_detector.h"

#include <cstddef>
#include <optional>
#include <span>

namespace tonkelo {

// What one block of input gave: the chosen channel's samples, and the pitch
// in them when there is one strictly inside the tuner's range; none is
// silence.
struct BlockReading {
    AudioBlock block;
    std::optional<double> freq;
};

// The work on every block of a capture, without the audio library: the
// choice of the louder of at most two channels, its copy at full scale, the
// detector and the pitch-or-silence decision. Made for a stream's format
// before its blocks come, as the detector plans and allocates then; process()
// then allocates nothing but the block, and may run on a real-time thread.
// One object serves one thread at a time.
class BlockProcessor {
public:
    BlockProcessor(int sample_rate, std::size_t block_frames, int channels);

    // One block of `frames` interleaved frames of channels() channels; a null
    // `interleaved` is a block of silence. A sample that is not a number
    // counts as 0 and one beyond full scale as full scale, so that a broken
    // device never reaches the detector or the screen with them.
    BlockReading process(const float* interleaved, std::size_t frames);

    int channels() const { return _channels; }

private:
    int _channels;
    PitchDetector _detector;
};

// Number of channels to open on a device that offers `max_input_channels`:
// at most two, and one when the device reports none.
int stream_channel_count(int max_input_channels);

// A sample as a block holds it: not-a-number as 0, clipped to -1..+1.
float full_scale(float sample);

// Index (0 or 1) of the channel with the larger RMS at full scale in
// `frames` interleaved frames of `channels` channels; a tie goes to the
// first. Channels beyond the second are never looked at.
int louder_channel(const float* interleaved, std::size_t frames, int channels);

// Copies channel `channel` of interleaved frames into `out` (out.size() frames).
void copy_channel(const float* interleaved, int channels, int channel, std::span<float> out);

} // namespace tonkelo
