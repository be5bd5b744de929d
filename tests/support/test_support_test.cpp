/*
 * Checks the test helpers themselves, so that the tests built on them can rely on their answers.
 * The MIDI and WAV writers are checked byte by byte or by reading back, and the pitch references
 * against synthetic tones whose frequency is known by construction. The rendering test then runs
 * the chain as a whole: a note goes through fluidsynth, sustain_range cuts out its steady part,
 * and sustain_pitch measures it.
 */
#include "guitar_render.h"
#include "midi_file.h"
#include "reference_pitch.h"
#include "render_error.h"
#include "tones.h"
#include "wav_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <span>
#include <string>
#include <vector>

namespace tonkelo::test {
namespace {

namespace fs = std::filesystem;

// A fresh directory for one test, removed with its contents when the object goes out of scope.
// Copying is deleted because the first copy destroyed would take the directory away from the
// other.
class TempDir {
public:
    TempDir() {
        // mkdtemp overwrites the six X's in place, so it needs a writable string and not a
        // temporary's constant text.
        std::string tmpl = (fs::temp_directory_path() / "tonkelo-support-test.XXXXXX").string();
        _path = ::mkdtemp(tmpl.data());
    }
    ~TempDir() { fs::remove_all(_path); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const fs::path& path() const { return _path; }

private:
    fs::path _path;
};

TEST(MidiFile, HoldsOneNoteWithProgramAndBend) {
    MidiNote note;
    note.program = 27;
    note.note = 45;
    note.velocity = 90;
    note.bend_cents = 50.0;
    note.seconds = 1.0;
    note.tail_seconds = 0.5;
    const std::vector<std::uint8_t> f = midi_file(note);
    // 14 bytes of file header and 8 of track header; the fixed indices below read up to f[21].
    ASSERT_GE(f.size(), 22u);
    // Header length 6, format 0, one track, and 0x01e0 = 480 ticks per quarter note. At MIDI's
    // default tempo of 120 beats a minute that makes 960 ticks a second, which the times below
    // rest on.
    const std::vector<std::uint8_t> header{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 1, 0xe0};
    EXPECT_EQ(std::vector<std::uint8_t>(f.begin(), f.begin() + 14), header);
    EXPECT_EQ(std::string(f.begin() + 14, f.begin() + 18), "MTrk");
    const std::size_t len =
        std::size_t(f[18]) << 24 | std::size_t(f[19]) << 16 | std::size_t(f[20]) << 8 | f[21];
    ASSERT_EQ(len, f.size() - 22);
    const std::vector<std::uint8_t> track(f.begin() + 22, f.end());
    // Finds a run of bytes anywhere in the track, so these checks do not fix the order of the
    // events; only the ending is tied to its place.
    auto has = [&](std::vector<std::uint8_t> seq) {
        return std::search(track.begin(), track.end(), seq.begin(), seq.end()) != track.end();
    };
    EXPECT_TRUE(has({0x00, 0xc0, 27}));
    // RPN 0 (bend range) set to 2 semitones.
    EXPECT_TRUE(has({0xb0, 101, 0, 0x00, 0xb0, 100, 0, 0x00, 0xb0, 6, 2}));
    // +50 cents of +-200: 8192 + 2048 = 10240 = 0x2800, sent LSB first.
    EXPECT_TRUE(has({0xe0, 0x00, 0x50}));
    EXPECT_TRUE(has({0x00, 0x90, 45, 90}));
    // One second is 960 ticks, 0x87 0x40 as a variable-length number.
    EXPECT_TRUE(has({0x87, 0x40, 0x80, 45, 0}));
    // Half a second later all sound off, then the end of the track.
    const std::vector<std::uint8_t> end{0x83, 0x60, 0xb0, 120, 0, 0x00, 0xff, 0x2f, 0x00};
    EXPECT_TRUE(std::equal(end.begin(), end.end(), track.end() - long(end.size())));
}

TEST(MidiFile, BendIsClampedToTheRange) {
    MidiNote note;
    note.bend_cents = 500.0;
    const auto up = midi_file(note);
    // Bends are 14-bit values sent as two 7-bit halves. The full +200 cents would be 8192 + 8192 =
    // 16384, one too many, so the top is 16383, or 0x7f 0x7f.
    const std::vector<std::uint8_t> top{0xe0, 0x7f, 0x7f};
    EXPECT_NE(std::search(up.begin(), up.end(), top.begin(), top.end()), up.end());
    note.bend_cents = -500.0;
    const auto down = midi_file(note);
    const std::vector<std::uint8_t> bottom{0xe0, 0x00, 0x00};
    EXPECT_NE(std::search(down.begin(), down.end(), bottom.begin(), bottom.end()), down.end());
}

TEST(Wav, FloatFilesRoundTripExactly) {
    TempDir dir;
    Wav stereo;
    stereo.rate = 48000;
    stereo.channels = 2;
    // Interleaved left and right, three frames. The value 1e-30 would vanish in any integer sample
    // format.
    stereo.samples = {0.0f, -1.0f, 0.25f, 1e-30f, 0.999f, -0.5f};
    write_wav_f32(dir.path() / "s.wav", stereo);
    const Wav back = read_wav(dir.path() / "s.wav");
    EXPECT_EQ(back.rate, 48000);
    EXPECT_EQ(back.channels, 2);
    EXPECT_EQ(back.samples, stereo.samples);
    // The mean of each frame. Half of 1e-30 is far below the precision of a float near 0.125, so
    // the sum is plain 0.125.
    EXPECT_EQ(back.mono(), (std::vector<float>{-0.5f, 0.125f + 0.5e-30f, 0.2495f}));

    const std::vector<float> mono = sine(440.0, 0.5, 1000);
    write_wav_f32(dir.path() / "m.wav", mono, 44100);
    const Wav m = read_wav(dir.path() / "m.wav");
    EXPECT_EQ(m.rate, 44100);
    EXPECT_EQ(m.channels, 1);
    EXPECT_EQ(m.samples, mono);
}

TEST(Wav, RefusesWhatIsNotFloat) {
    TempDir dir;
    const fs::path f = dir.path() / "pcm.wav";
    write_wav_f32(f, sine(440.0, 0.5, 100), 44100);
    // Format tag 1 (PCM) in place of 3.
    std::fstream patch(f, std::ios::in | std::ios::out | std::ios::binary);
    // The tag follows 12 bytes of RIFF header and the 8-byte head of the format chunk. It is
    // little-endian, so changing its low byte is enough.
    patch.seekp(20);
    patch.put(1);
    // Closing writes the buffered byte out; read_wav opens the file anew and could otherwise still
    // see the old tag.
    patch.close();
    EXPECT_THROW(read_wav(f), RenderError);
    EXPECT_THROW(read_wav(dir.path() / "missing.wav"), RenderError);
}

TEST(Reference, FindsThePitchOfSteadyAndDecayingTones) {
    struct Case {
        double hz;
        std::vector<double> amps;
    };
    const Case cases[] = {{82.41, {0.3, 0.2, 0.1}},
                          {110.0, {0.05, 0.3, 0.2, 0.1}},
                          {196.0, {0.5}},
                          {329.63, {0.2, 0.2, 0.2, 0.2, 0.1}}};
    for (const auto& c : cases) {
        // The tone lies 0.3 percent, about 5.2 cents, above the pitch asked for, so a reference
        // that merely echoed its expected_hz would fail.
        std::vector<float> tone = harmonic_tone(c.hz * 1.003, c.amps, 3 * SAMPLE_RATE);
        EXPECT_LT(std::abs(cents_between(reference_pitch(tone, SAMPLE_RATE, c.hz), c.hz * 1.003)),
                  0.01)
            << c.hz;
        for (std::size_t i = 0; i < tone.size(); ++i) {
            // With a time constant of 0.7 s the level falls to about 1.4 percent over the 3 s,
            // which makes the flattening in sustain_pitch matter.
            tone[i] *= static_cast<float>(std::exp(-double(i) / SAMPLE_RATE / 0.7));
        }
        EXPECT_LT(std::abs(cents_between(sustain_pitch(tone, SAMPLE_RATE, c.hz), c.hz * 1.003)),
                  0.01)
            << c.hz;
    }
    // Nothing periodic near the expected pitch.
    EXPECT_EQ(reference_pitch(std::vector<float>(50000, 0.0f), SAMPLE_RATE, 110.0), -1.0);
    // Periodic, but too short: the search wants at least four times its longest lag.
    EXPECT_EQ(reference_pitch(sine(110.0, 0.5, 500), SAMPLE_RATE, 110.0), -1.0);
}

TEST(Reference, SustainPitchIsTheTimeAverageOfAGlide) {
    // A tone whose frequency falls linearly by 10 cents over two seconds,
    // loud at first: the flattened level weighs every part alike.
    const double f0 = 110.0, f1 = 110.0 * std::exp2(-10.0 / 1200.0);
    const std::size_t n = 2 * SAMPLE_RATE;
    std::vector<float> x(n);
    double phase = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double t = double(i) / double(n);
        // The phase is summed step by step; the sine of frequency times time would give a
        // different glide, as the changing frequency would also act on the time already passed.
        phase += 2.0 * std::numbers::pi * (f0 + (f1 - f0) * t) / SAMPLE_RATE;
        x[i] = static_cast<float>(0.5 * std::exp(-3.0 * t) * std::sin(phase));
    }
    // The mean lies about 5 cents below f0. A reading ruled by the loud start would lean towards
    // f0 and miss the half-cent limit.
    EXPECT_LT(std::abs(cents_between(sustain_pitch(x, SAMPLE_RATE, 110.0), (f0 + f1) / 2)), 0.5);
}

TEST(Reference, LocalPitchFollowsANoteThatMovesWithinAFewBlocks) {
    // Six harmonics on a known frequency curve; each block's true pitch is its
    // phase advance. A reference that averaged over 8192 samples was 0.7 c off
    // the 5 Hz wobble and 1 c off the 6 Hz one.
    struct Case {
        // With wobble_hz above 0, cents is the depth of a sine wobble. With 0 it is the starting
        // offset, which dies away with the time constant settle_seconds.
        double hz, cents, wobble_hz, settle_seconds;
    };
    const Case cases[] = {
        {82.41, 2.0, 6.0, 0.0},   {110.0, 2.0, 5.0, 0.0},   {196.0, 1.0, 8.0, 0.0},
        {82.41, 20.0, 0.0, 0.15}, {196.0, 20.0, 0.0, 0.15}, {329.63, 0.0, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        const auto hz_at = [&](double t) {
            // The lower bound of 1e-9 matters for the steady case: at t = 0 it would otherwise
            // divide 0 by 0 and yield NaN, even with 0 cents.
            const double cents = c.wobble_hz > 0.0
                                     ? c.cents * std::sin(2.0 * std::numbers::pi * c.wobble_hz * t)
                                     : c.cents * std::exp(-t / std::max(c.settle_seconds, 1e-9));
            return c.hz * std::exp2(cents / 1200.0);
        };
        const std::size_t n = 2 * SAMPLE_RATE;
        std::vector<float> x(n);
        std::vector<double> phase(n + 1, 0.0);
        for (std::size_t i = 0; i < n; ++i) {
            double v = 0.0;
            for (int h = 1; h <= 6; ++h) {
                // Multiples of one shared phase keep the harmonics exact while the pitch moves.
                v += std::sin(h * phase[i]) / h;
            }
            x[i] = static_cast<float>(0.3 * std::exp(-double(i) / SAMPLE_RATE / 1.5) * v);
            // Takes the frequency at the middle of each sample step, which follows the curve more
            // closely than its value at the start.
            phase[i + 1] = phase[i] + 2.0 * std::numbers::pi *
                                          hz_at((double(i) + 0.5) / SAMPLE_RATE) / SAMPLE_RATE;
        }
        double worst = 0.0;
        // Leaves room at both ends for local_pitch, whose default reach extends 3072 samples to
        // each side of the block's centre.
        for (std::size_t b = 4 * BUFFER_FRAMES; b + 5 * BUFFER_FRAMES < n; b += BUFFER_FRAMES) {
            // Cycles passed during the block, divided by its duration: the mean frequency,
            // compared below with a reading at the block's centre.
            const double truth = (phase[b + BUFFER_FRAMES] - phase[b]) / (2.0 * std::numbers::pi) *
                                 SAMPLE_RATE / BUFFER_FRAMES;
            const double hz = local_pitch(x, b + BUFFER_FRAMES / 2, SAMPLE_RATE, c.hz);
            // Needed before the maximum: -1.0 would turn into NaN cents, and std::max(worst, NaN)
            // returns worst, which would hide the failure.
            ASSERT_GT(hz, 0.0) << c.hz << " Hz, block " << b / BUFFER_FRAMES;
            worst = std::max(worst, std::abs(cents_between(hz, truth)));
        }
        EXPECT_LT(worst, 0.25) << c.hz << " Hz, " << c.cents << " c";
    }
}

TEST(Sustain, StartsAfterThePeakAndEndsWhenTheNoteHasDecayed) {
    std::vector<float> x(10 * BUFFER_FRAMES, 0.0f);
    const double level[] = {0.05, 0.4, 0.3, 0.2, 0.1, 0.05, 0.03, 0.01, 0.0, 0.0};
    for (std::size_t b = 0; b < 10; ++b) {
        for (std::size_t i = 0; i < BUFFER_FRAMES; ++i) {
            // Samples of alternating sign and equal size have an RMS equal to that size, so level
            // lists the block RMS directly.
            x[b * BUFFER_FRAMES + i] = static_cast<float>(level[b] * (i % 2 ? 1 : -1));
        }
    }
    // The peak is 0.4 in block 1, so the floor is the larger of 0.04 and 0.02. Blocks 2 to 5 stay
    // above it and block 6 ends the range.
    const SampleRange r = sustain_range(x, 0.1, 0.02);
    EXPECT_EQ(r.begin, 2 * std::size_t{BUFFER_FRAMES});
    EXPECT_EQ(r.end,
              6 * std::size_t{BUFFER_FRAMES}); // 0.05 still counts, 0.03 is under a tenth of 0.4
    EXPECT_EQ(sustain_range(std::vector<float>(100, 0.0f)).size(), 0u);
}

TEST(Render, RendersAGuitarNoteNearItsPitch) {
    // A missing fluidsynth or soundfont fails the test; it is not skipped.
    ASSERT_TRUE(guitar_render_available()) << "fluidsynth and " << gm_soundfont() << " are needed";
    const std::vector<float> a2 = render_guitar(24, 45, 0.0, 1.5);
    // 1.5 s of note and 0.5 s of tail at most.
    EXPECT_LE(a2.size(), std::size_t(2.0 * SAMPLE_RATE) + 1);
    EXPECT_GE(a2.size(), std::size_t(1.5 * SAMPLE_RATE));
    const SampleRange s = sustain_range(a2);
    ASSERT_GT(s.size(), 8 * std::size_t{BUFFER_FRAMES});
    const std::span<const float> sus = std::span<const float>(a2).subspan(s.begin, s.size());
    const double pitch = sustain_pitch(sus, SAMPLE_RATE, midi_note_hz(45));
    EXPECT_LT(std::abs(cents_between(pitch, 110.0)), 15.0) << pitch;

    // A bend moves the same sample by as much.
    const std::vector<float> bent = render_guitar(24, 45, 100.0, 1.5);
    const SampleRange sb = sustain_range(bent);
    // The search spans 100 cents around the expected pitch, so it has to be centred near the bent
    // note; 1.06 is about 101 cents up.
    const double bent_pitch = sustain_pitch(
        std::span<const float>(bent).subspan(sb.begin, sb.size()), SAMPLE_RATE, 110.0 * 1.06);
    // Measured against the unbent note and not against 110 Hz, so that the sample's own tuning
    // cancels out and the limit can be tighter than the 15 cents above.
    EXPECT_NEAR(cents_between(bent_pitch, pitch), 100.0, 3.0);
}

TEST(MidiNoteHz, IsEqualTemperedFromA440) {
    EXPECT_EQ(midi_note_hz(69), 440.0);
    EXPECT_NEAR(midi_note_hz(40), 82.4069, 1e-4);
    // Unlike the bend written to a MIDI file, this one is not clamped to 200 cents: 1200 cents
    // give the full octave.
    EXPECT_NEAR(midi_note_hz(69, 1200.0), 880.0, 1e-9);
}

} // namespace
} // namespace tonkelo::test
