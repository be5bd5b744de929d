/*
 * Checks the arithmetic on interleaved sample blocks with small hand-made frames, without audio
 * hardware. The cases cover choosing a channel, copying it out and limiting how many channels a
 * stream opens.
 */
#include "audio/block_processing.h"

#include <gtest/gtest.h>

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
        const std::size_t frames = c.frames.size() / c.channels;
        EXPECT_EQ(louder_channel(c.frames.data(), frames, c.channels), c.expected) << c.name;
    }
}

TEST(CopyChannel, TakesOneChannelOutOfFour) {
    const std::vector<float> frames = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    std::vector<float> out(3);
    // Sample i comes from frames[4 * i + 1], so indices 1, 5 and 9 give 2, 6 and 10.
    copy_channel(frames.data(), 4, 1, out);
    EXPECT_EQ(out, (std::vector<float>{2, 6, 10}));
    copy_channel(frames.data(), 4, 0, out);
    EXPECT_EQ(out, (std::vector<float>{1, 5, 9}));
}

TEST(StreamChannelCount, AtMostTwoAtLeastOne) {
    // Counts of 0 and -1 are raised to 1, and 4 is cut to 2.
    const std::vector<std::pair<int, int>> cases = {{0, 1}, {1, 1}, {2, 2}, {4, 2}, {-1, 1}};
    for (const auto& [max_inputs, expected] : cases) {
        EXPECT_EQ(stream_channel_count(max_inputs), expected) << max_inputs;
    }
}

} // namespace
} // namespace tonkelo
