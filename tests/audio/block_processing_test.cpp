/*
 * Checks the way from interleaved device samples to a single-channel block with an optional pitch.
 * The free functions that pick the louder channel, copy it out and limit the channel count are
 * tested on small arrays worked out by hand. BlockProcessor is then fed synthetic tones, a
 * rendered guitar note, a null pointer and broken samples. Pitch errors are judged in cents, so
 * that a limit means the same at any frequency.
 */
#include "audio/block_processing.h"
#include "audio/capture_format.h"
#include "guitar_render.h"
#include "reference_pitch.h"
#include "tones.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace tonkelo {
namespace {

struct ChannelCase {
    const char* name;
    int channels;
    std::vector<float> frames; // interleaved
    int expected;
};

TEST(LouderChannel, PicksByRms) {
    // Where RMS and peak disagree, the first channel's squares add up to 0.81 and the second's to
    // 3 * 0.3025 = 0.9075, so the second wins although the first peaks at 0.9.
    const std::vector<ChannelCase> cases = {
        {"mono", 1, {0.1f, 0.9f, -0.5f}, 0},
        {"second louder", 2, {0.1f, 0.5f, -0.1f, -0.5f}, 1},
        {"first louder", 2, {0.5f, 0.1f, -0.5f, -0.1f}, 0},
        {"tie goes to first", 2, {0.3f, -0.3f, -0.3f, 0.3f}, 0},
        {"both silent", 2, {0.0f, 0.0f, 0.0f, 0.0f}, 0},
        // Louder by RMS though its peak is lower.
        {"rms not peak", 2, {0.9f, 0.55f, 0.0f, 0.55f, 0.0f, 0.55f}, 1},
        // A loud third or fourth channel is never chosen.
        {"four channels", 4, {0.1f, 0.2f, 0.9f, 0.9f, -0.1f, -0.2f, -0.9f, -0.9f}, 1},
    };
    for (const auto& c : cases) {
        // Frames are counted, not samples: 8 samples in 4 channels are 2 frames. A case must hold
        // whole frames, or the division drops the rest.
        const std::size_t frames = c.frames.size() / c.channels;
        EXPECT_EQ(louder_channel(c.frames.data(), frames, c.channels), c.expected) << c.name;
    }
}

TEST(CopyChannel, TakesOneChannelOutOfFour) {
    const std::vector<float> frames = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    std::vector<float> out(3);
    // No frame count is passed, so out must already have one element for each frame. Channel 1 of
    // 4 lies at indices 1, 5 and 9.
    copy_channel(frames.data(), 4, 1, out);
    EXPECT_EQ(out, (std::vector<float>{2, 6, 10}));
    copy_channel(frames.data(), 4, 0, out);
    EXPECT_EQ(out, (std::vector<float>{1, 5, 9}));
}

TEST(StreamChannelCount, AtMostTwoAtLeastOne) {
    const std::vector<std::pair<int, int>> cases = {{0, 1}, {1, 1}, {2, 2}, {4, 2}, {-1, 1}};
    for (const auto& [max_inputs, expected] : cases) {
        EXPECT_EQ(stream_channel_count(max_inputs), expected) << max_inputs;
    }
}

double cents(double f, double ref) {
    // Signed: 220 against 110 gives 1200, an octave up. Both frequencies must be above 0 for a
    // finite result.
    return 1200.0 * std::log2(f / ref);
}

// Two channels, interleaved.
std::vector<float> interleave(const std::vector<float>& first, const std::vector<float>& second) {
    std::vector<float> frames;
    // The length of first alone bounds the loop, so second must be at least as long.
    for (std::size_t i = 0; i < first.size(); ++i) {
        frames.push_back(first[i]);
        frames.push_back(second[i]);
    }
    return frames;
}

std::vector<float> block_of(const BlockReading& reading) {
    return {reading.block.begin(), reading.block.end()};
}

// These add up to 0.70, so partials of these amplitudes stay inside full scale together and
// limiting the samples cannot alter them. The exact comparisons of blocks with tones depend on
// that.
const double HARMONICS[] = {0.30, 0.20, 0.12, 0.08};

TEST(BlockProcessor, ReadsATonesPitchAndKeepsItsSamples) {
    BlockProcessor processor(SAMPLE_RATE, BUFFER_FRAMES, 1);
    const std::vector<float> tone = test::harmonic_tone(110.0, HARMONICS, BUFFER_FRAMES);
    const BlockReading reading = processor.process(tone.data(), BUFFER_FRAMES);
    ASSERT_TRUE(reading.freq);
    EXPECT_LT(std::abs(cents(*reading.freq, 110.0)), 1.0);
    EXPECT_EQ(block_of(reading), tone);
}

TEST(BlockProcessor, ReadsARenderedPluckBlockByBlock) {
    if (!test::guitar_render_available()) {
        GTEST_SKIP() << "fluidsynth or its soundfont is missing";
    }
    // D3 on a steel-string guitar, as the program would see it block by block.
    const std::vector<float> note = test::render_guitar(25, 50, 0.0, 3.0);
    const auto sustain = test::sustain_range(note);
    // The reference is measured on the rendering itself, with D3's nominal 146.832 Hz as a guide,
    // so a slight mistuning of the soundfont is not charged to the processor.
    const double reference = test::sustain_pitch(
        std::span(note).subspan(sustain.begin, sustain.size()), SAMPLE_RATE, 146.832);
    ASSERT_GT(reference, 0.0);
    BlockProcessor processor(SAMPLE_RATE, BUFFER_FRAMES, 1);
    int pitched = 0;
    int off = 0;
    // Whole blocks without overlap, in playing order through one processor; a shorter rest at the
    // end of the sustain is left out.
    for (std::size_t at = sustain.begin; at + BUFFER_FRAMES <= sustain.end; at += BUFFER_FRAMES) {
        const BlockReading reading = processor.process(note.data() + at, BUFFER_FRAMES);
        ASSERT_EQ(reading.block.size(), BUFFER_FRAMES);
        if (reading.freq) {
            ++pitched;
            off += std::abs(cents(*reading.freq, reference)) > 5.0;
        }
    }
    // Blocks without a pitch are tolerated above, so this minimum keeps a processor that reads
    // nothing from passing with off at 0.
    EXPECT_GE(pitched, 20);
    EXPECT_EQ(off, 0);
}

TEST(BlockProcessor, TakesTheLouderOfTwoChannels) {
    const std::vector<float> tone = test::harmonic_tone(196.0, HARMONICS, BUFFER_FRAMES);
    const std::vector<float> hum = test::sine(82.41, 0.01, BUFFER_FRAMES);
    // Both orders are tried, so that a choice by position instead of loudness fails in one of
    // them.
    for (const bool tone_second : {false, true}) {
        BlockProcessor processor(SAMPLE_RATE, BUFFER_FRAMES, 2);
        const std::vector<float> frames =
            tone_second ? interleave(hum, tone) : interleave(tone, hum);
        const BlockReading reading = processor.process(frames.data(), BUFFER_FRAMES);
        // Exact equality also rules out mixing: any trace of the hum would change the samples.
        EXPECT_EQ(block_of(reading), tone) << tone_second;
        ASSERT_TRUE(reading.freq) << tone_second;
        EXPECT_LT(std::abs(cents(*reading.freq, 196.0)), 1.0) << tone_second;
    }
}

TEST(BlockProcessor, OpensAtMostTwoChannels) {
    EXPECT_EQ(BlockProcessor(SAMPLE_RATE, BUFFER_FRAMES, 4).channels(), 2);
    EXPECT_EQ(BlockProcessor(SAMPLE_RATE, BUFFER_FRAMES, 0).channels(), 1);
}

TEST(BlockProcessor, SilenceOutOfRangeAndNoInputCarryTheirBlock) {
    BlockProcessor processor(SAMPLE_RATE, BUFFER_FRAMES, 1);
    const std::vector<float> quiet =
        test::harmonic_tone(110.0, std::vector<double>{0.005}, BUFFER_FRAMES);
    const BlockReading hum = processor.process(quiet.data(), BUFFER_FRAMES);
    EXPECT_FALSE(hum.freq);
    EXPECT_EQ(block_of(hum), quiet);

    // Amplitude 0.5 is far from silence, so it is the frequency of 40 Hz that has to be turned
    // down here.
    const std::vector<float> low = test::sine(40.0, 0.5, BUFFER_FRAMES);
    EXPECT_FALSE(processor.process(low.data(), BUFFER_FRAMES).freq);

    // Null input still has to yield a block of full length, filled with zeros, not an empty one.
    const BlockReading nothing = processor.process(nullptr, BUFFER_FRAMES);
    EXPECT_FALSE(nothing.freq);
    EXPECT_EQ(block_of(nothing), std::vector<float>(BUFFER_FRAMES, 0.0f));
}

// A broken device's samples reach neither the detector nor the screen as
// they came: not-a-number is 0, anything beyond full scale is full scale.
TEST(BlockProcessor, BadSamplesAreMadeSafe) {
    constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float INF = std::numeric_limits<float>::infinity();
    BlockProcessor processor(SAMPLE_RATE, BUFFER_FRAMES, 1);

    std::vector<float> tone = test::harmonic_tone(110.0, HARMONICS, BUFFER_FRAMES);
    tone[100] = NaN;
    tone[200] = 1e30f;
    tone[300] = -INF;
    const BlockReading spoilt = processor.process(tone.data(), BUFFER_FRAMES);
    EXPECT_EQ(spoilt.block[100], 0.0f);
    EXPECT_EQ(spoilt.block[200], 1.0f);
    EXPECT_EQ(spoilt.block[300], -1.0f);
    ASSERT_TRUE(spoilt.freq);
    // The three replaced samples distort the wave, hence 5 cents here where the unspoilt tone is
    // held to 1.
    EXPECT_LT(std::abs(cents(*spoilt.freq, 110.0)), 5.0);

    const std::vector<float> all_nan(BUFFER_FRAMES, NaN);
    const BlockReading none = processor.process(all_nan.data(), BUFFER_FRAMES);
    EXPECT_FALSE(none.freq);
    EXPECT_EQ(block_of(none), std::vector<float>(BUFFER_FRAMES, 0.0f));

    // A tone a million times too loud is a clipped tone, still at its pitch.
    const std::vector<float> huge = test::sine(110.0, 1e6, BUFFER_FRAMES);
    const BlockReading clipped = processor.process(huge.data(), BUFFER_FRAMES);
    for (const float v : clipped.block) {
        // This catches NaN as well, since a comparison with NaN is false.
        ASSERT_LE(std::abs(v), 1.0f);
    }
    ASSERT_TRUE(clipped.freq);
    EXPECT_LT(std::abs(cents(*clipped.freq, 110.0)), 5.0);

    // A channel of garbage is not the louder one for being huge or NaN.
    const std::vector<float> good = test::harmonic_tone(110.0, HARMONICS, BUFFER_FRAMES);
    std::vector<float> garbage(BUFFER_FRAMES, NaN);
    BlockProcessor stereo(SAMPLE_RATE, BUFFER_FRAMES, 2);
    // The garbage comes first, the place that wins ties. A NaN level would also make every
    // comparison false, so the second channel is chosen only if NaN counts as silence.
    const std::vector<float> frames = interleave(garbage, good);
    EXPECT_EQ(block_of(stereo.process(frames.data(), BUFFER_FRAMES)), good);
}

} // namespace
} // namespace tonkelo
