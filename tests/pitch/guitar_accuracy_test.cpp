#include "accuracy.h"

#include "audio/capture_format.h"
#include "guitar_render.h"
#include "pitch/pitch_detector.h"
#include "reference_pitch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace tonkelo::test {
namespace {

// Rendered guitar notes read block by block, against each note's pitch over its
// whole sustain and against the pitch around each block (which follows the
// glide of the string).
TEST(GuitarAccuracy, DetectorReadsRenderedGuitarsWithinACent) {
    ASSERT_TRUE(guitar_render_available()) << "fluidsynth and " << gm_soundfont() << " are needed";
    struct Note {
        int program, midi_note;
    };
    const Note notes[] = {{24, 45}, {25, 50}, {26, 55}, {27, 40}, {29, 59}, {30, 64}, {28, 45}};
    PooledErrors pooled;
    GuitarOptions options;
    options.seconds = 2.0;
    for (const auto& n : notes) {
        const NoteReadings r = read_guitar_note(n.program, n.midi_note, options);
        ASSERT_GT(r.reference_hz, 0.0) << n.program << "/" << n.midi_note;
        ASSERT_GE(r.detector.size(), 4u) << n.program << "/" << n.midi_note;
        pooled.add(r);
    }
    const ErrorStats alone = error_stats(pooled.detector_alone);
    const ErrorStats local = error_stats(pooled.local_detector);
    std::printf("sustain: median %.3f p90 %.3f (%zu blocks, %zu gross); local: median %.3f p90 "
                "%.3f\n",
                alone.median, alone.p90, alone.blocks, alone.gross, local.median, local.p90);
    // The string glides a few cents over its sustain; against the pitch
    // around each block the readings lie within a cent. A reading that
    // interpolated the raw peak instead was off by 0.4 cent at the median
    // and 4 at the 90th percentile.
    EXPECT_LE(alone.gross, alone.blocks / 100);
    EXPECT_LT(alone.median, 2.0);
    EXPECT_LT(alone.p90, 5.0);
    EXPECT_LT(local.median, 0.25);
    EXPECT_LT(local.p90, 1.5);
}

// The same kind of notes with white noise at -50 dBFS, read down to the gate
// (-40 dBFS), against the note's pitch at each block: the quiet blocks once
// read within 4 cents at the 90th percentile, and moved by 2 from block to
// block; with the floor taken out and the blocks before read with them,
// within half a cent. The louder blocks, read with the block before, lag a
// reference that follows the note within a few blocks by half a block: 0.55
// cent at the 90th percentile, where one averaging over 12,288 samples saw
// under 0.5.
TEST(GuitarAccuracy, NoisyFadingGuitarsReadSteadilyAndOnTheirNote) {
    ASSERT_TRUE(guitar_render_available()) << "fluidsynth and " << gm_soundfont() << " are needed";
    struct Note {
        int program, midi_note;
    };
    const Note notes[] = {{24, 45}, {25, 59}, {26, 50}, {27, 40}, {29, 55}, {30, 64}};
    PooledErrors pooled;
    GuitarOptions options;
    options.noise_rms = 0.0031623;
    for (const auto& n : notes) {
        const NoteReadings r = read_guitar_note(n.program, n.midi_note, options);
        ASSERT_GT(r.reference_hz, 0.0) << n.program << "/" << n.midi_note;
        pooled.add(r);
    }
    const ErrorStats all = error_stats(pooled.at_block);
    const ErrorStats quiet = error_stats(pooled.at_quiet_block);
    std::vector<double> steps;
    for (double c : pooled.steps) {
        steps.push_back(std::abs(c));
    }
    const double step_p90 = percentile(steps, 0.9);
    std::printf("at each block: p90 %.3f (%zu blocks), quiet p90 %.3f (%zu blocks, %zu gross); "
                "steps p90 %.3f; at a harmonic %zu\n",
                all.p90, all.blocks, quiet.p90, quiet.blocks, quiet.gross, step_p90,
                pooled.harmonic_blocks);
    EXPECT_LT(all.p90, 0.6);
    EXPECT_LT(quiet.p90, 0.5);
    EXPECT_LT(step_p90, 0.8);
    EXPECT_EQ(pooled.harmonic_blocks, 0u);
}

// The nylon and steel guitars' low E has a second harmonic far stronger than
// its fundamental, which once made the raw peak read it as E3. Late in the
// nylon guitar's note under chorus the fundamental lies so deep that the
// sound repeats at half its period nearly as well; 9 of its blocks, and 11
// under noise, read E3 until the detector held a fading note to itself.
TEST(GuitarAccuracy, LowEOnNylonAndSteelReadsInTheRightOctave) {
    ASSERT_TRUE(guitar_render_available()) << "fluidsynth and " << gm_soundfont() << " are needed";
    constexpr int LOW_E = OPEN_STRING_NOTES[0];
    for (int program : {24, 25}) {
        for (bool effects : {false, true}) {
            for (double noise_rms : {0.0, 0.0031623}) {
                GuitarOptions options;
                options.effects = effects;
                options.noise_rms = noise_rms;
                const NoteReadings r = read_guitar_note(program, LOW_E, options);
                ASSERT_GT(r.reference_hz, 0.0) << program;
                ASSERT_GE(r.detector.size(), 10u) << program;
                std::size_t read = 0, wrong = 0;
                for (double v : r.detector) {
                    if (is_pitch_in_range(v)) {
                        ++read;
                        wrong += std::abs(cents_between(v, r.reference_hz)) > WRONG_CENTS;
                    }
                }
                std::printf("program %d, effects %s, noise %s: %zu of %zu readings off by more "
                            "than 50 cents (%zu blocks)\n",
                            program, effects ? "on" : "off", noise_rms > 0.0 ? "on" : "off", wrong,
                            read, r.detector.size());
                EXPECT_EQ(wrong, 0u)
                    << "program " << program << ", effects " << effects << ", noise " << noise_rms;
                // The quiet end of a noisy note may read no pitch: the steel
                // guitar's last 20 blocks or so, whose weak fundamental is lost
                // in the noise.
                EXPECT_GE(read, r.detector.size() * 3 / 5) << "program " << program;
            }
        }
    }
}

// Attacks whose first reading was once a wrong note: the block that holds the
// pluck repeated better at a multiple of the period, or at a harmonic's, than
// at the period. Each must now read right from its first pitch on, or show
// nothing until it does.
TEST(GuitarAccuracy, AttacksReadRightOrNotAtAll) {
    ASSERT_TRUE(guitar_render_available()) << "fluidsynth and " << gm_soundfont() << " are needed";
    struct Attack {
        int program, midi_note;
        double bend_cents;
        bool effects;
        std::size_t offset; // of the note in its first block
        const char* once;   // what its first reading was
    };
    const Attack attacks[] = {
        {24, 40, 30.0, false, 1152, "131 Hz: three halves of the pitch"},
        {24, 64, 30.0, false, 1280, "168 Hz: an octave low"},
        {25, 40, 30.0, false, 1152, "1478 Hz: a harmonic"},
        {25, 45, 30.0, false, 384, "220 Hz: an octave high"},
        {25, 64, 30.0, false, 0, "112 Hz: a third of the pitch"},
        {27, 40, 30.0, true, 0, "256 Hz: the third harmonic"},
        {27, 45, 30.0, false, 1408, "56 Hz: an octave low"},
        {28, 45, 30.0, false, 384, "115 Hz: 55 cents sharp"},
        {28, 55, -40.0, false, 1664, "1071 Hz: a harmonic"},
        {29, 64, 30.0, false, 896, "168 Hz: an octave low"},
        {30, 40, -40.0, false, 1152, "123 Hz: three halves of the pitch"},
        {30, 64, 30.0, false, 1408, "1348 Hz: the fourth harmonic"},
    };
    PitchDetector detector(SAMPLE_RATE, BUFFER_FRAMES);
    for (const auto& a : attacks) {
        const OnsetNote note = render_onset_note(a.program, a.midi_note, a.bend_cents, a.effects);
        ASSERT_GT(note.reference_hz, 0.0) << a.program << "/" << a.midi_note;
        const std::vector<double> readings = onset_readings(note, a.offset, detector);
        std::size_t pitched = 0;
        for (std::size_t b = 0; b < readings.size(); ++b) {
            if (is_pitch_in_range(readings[b])) {
                ++pitched;
                EXPECT_LT(std::abs(cents_between(readings[b], note.reference_hz)), WRONG_CENTS)
                    << "program " << a.program << " note " << a.midi_note << ", once " << a.once
                    << ": block " << b << " reads " << readings[b] << " against "
                    << note.reference_hz;
            }
        }
        // Not read at all would be no mend: a tuner must show the note soon.
        EXPECT_GE(pitched, 1u) << "program " << a.program << " note " << a.midi_note;
    }
}

} // namespace
} // namespace tonkelo::test
