#include "pitch/autocorrelation.h"
#include "pitch/normalised_around.h"
#include "pitch/pitch_detector.h"

#include "accuracy.h"
#include "reference_pitch.h"
#include "tones.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>
#include <numbers>
#include <random>
#include <thread>
#include <vector>

namespace tonkelo {
namespace {

constexpr int SR = 44100;
// At SR this is about 46 ms and holds 3.8 periods of the lowest string (82.41 Hz) but only 1.9 of
// a 40 Hz tone, so lowering it takes periods away from the low-frequency tests first.
constexpr std::size_t BLOCK = 2048;

using test::cents_between;
using test::harmonic_tone;
using test::sine;

// The definitions the transforms must agree with, as direct sums in double
// precision over j = 0 .. y.size() - 1 - k (0 for k beyond the block).
double cross_sum(std::span<const float> y, std::size_t k) { // y[j] * y[j + k]
    double s = 0.0;
    // The bound is written as a sum because y.size() - k is unsigned and would wrap for a lag
    // beyond the block; this way such a lag runs no iteration and gives 0.
    for (std::size_t j = 0; j + k < y.size(); ++j) {
        s += double(y[j]) * y[j + k];
    }
    return s;
}
// Since 2ab is at most a^2 + b^2, twice cross_sum divided by this cannot exceed 1, and at lag 0 it
// is exactly 1 for a block that is not silent. At lag 0 each square counts twice, so the result is
// double the block's energy.
double energy_sum(std::span<const float> y, std::size_t k) { // y[j]^2 + y[j + k]^2
    double s = 0.0;
    for (std::size_t j = 0; j + k < y.size(); ++j) {
        s += double(y[j]) * y[j] + double(y[j + k]) * y[j + k];
    }
    return s;
}

// Harmonic h has amplitude amplitudes[h - 1] and phase phases[h - 1].
std::vector<float> tone_with_phases(double hz, std::span<const double> amplitudes,
                                    std::span<const double> phases, std::size_t count) {
    std::vector<float> out(count);
    for (std::size_t i = 0; i < count; ++i) {
        double v = 0.0;
        // Counts from 1 because h multiplies the frequency, hence the h - 1 in both lookups. The
        // phases must be at least as many as the amplitudes, as only the latter bound the loop. A
        // harmonic left out needs an amplitude of 0.0 in its place, or those after it move down by
        // one.
        for (std::size_t h = 1; h <= amplitudes.size(); ++h) {
            v += amplitudes[h - 1] *
                 std::sin(2.0 * std::numbers::pi * hz * double(h * i) / SR + phases[h - 1]);
        }
        out[i] = static_cast<float>(v);
    }
    return out;
}

// Takes the generator by reference and advances it, so repeated calls give different sets of
// phases and the order of the calls decides which block gets which.
std::vector<double> random_phases(std::mt19937& rng, std::size_t count) {
    std::uniform_real_distribution<double> u(0.0, 2.0 * std::numbers::pi);
    std::vector<double> out(count);
    for (auto& p : out) {
        p = u(rng);
    }
    return out;
}

double rms(std::span<const float> x) {
    double s = 0.0;
    for (float v : x) {
        s += double(v) * v;
    }
    // The empty block is answered before the division, which would otherwise be 0 / 0 and give
    // NaN.
    return x.empty() ? 0.0 : std::sqrt(s / double(x.size()));
}

// What the capture worker reports as a note rather than as silence.
bool called_a_note(double hz) {
    // The -1.0 for no pitch lies outside the range too, so it needs no test of its own: no pitch
    // and a frequency out of range both count as silence here.
    return is_pitch_in_range(hz);
}

// The open strings in standard tuning, low to high. Their periods run from about 535 samples down
// to 134 at SR, so even the longest fits into BLOCK more than three times.
constexpr double STRING_HZ[] = {82.41, 110.0, 146.83, 196.0, 246.94, 329.63};

std::vector<float> constant(std::size_t n, float v) {
    return std::vector<float>(n, v);
}

// --- No pitch -------------------------------------------------------------

TEST(Autocorrelate, BlocksWithoutPitchGiveMinusOne) {
    std::vector<float> gap = constant(BLOCK, 0.5f);
    // The two zeros are the block's only quiet samples, 8 apart around its middle at 1024, so
    // cutting the loud edges back to them leaves the short stretch this case is about. The RMS
    // stays close to 0.5, which rules out the level as the reason for -1.0.
    gap[1020] = 0.0f;
    gap[1028] = 0.0f;
    struct Case {
        const char* what;
        std::vector<float> block;
    };
    // The cases give up at different steps. The quiet sine's RMS is 0.0135 / sqrt(2), about
    // 0.0095, just under the level of 0.01 that a block must reach; the constants are loud enough
    // but have no dip to end the descent from lag 0.
    const Case cases[] = {
        {"silence", constant(BLOCK, 0.0f)},
        {"too quiet: 110 Hz at peak 0.0135", sine(110.0, 0.0135, BLOCK)},
        {"constant: falls to the last lag", constant(BLOCK, 0.5f)},
        {"negative constant", constant(BLOCK, -0.7f)},
        {"eight samples left after trimming", gap},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(autocorrelate(c.block, SR), -1.0) << c.what;
    }
}

TEST(Autocorrelate, NeverReadsAboveTheNyquistFrequency) {
    // A period of two samples is the Nyquist frequency; whether rounding puts
    // the vertex just below two samples (no pitch) or on it, nothing higher
    // comes out.
    std::vector<float> v(BLOCK);
    for (std::size_t i = 0; i < BLOCK; ++i) {
        // The RMS is 0.1, far above the level gate, so a -1.0 here cannot come from the block
        // being too quiet.
        v[i] = i % 2 ? 0.1f : -0.1f;
    }
    const double got = autocorrelate(v, SR);
    EXPECT_TRUE(got == -1.0 || std::abs(got - SR / 2.0) < 1e-3) << got;
}

TEST(Autocorrelate, LevelGateIsStrictlyBelowMinRms) {
    // A square wave of amplitude a has RMS a; just above the gate it is read.
    auto square = [](float a) {
        std::vector<float> v(BLOCK);
        for (std::size_t i = 0; i < BLOCK; ++i) {
            // The sign flips after 50 samples, so a period is 100 samples and the pitch 44100 /
            // 100 = 441 Hz. The tolerance of 0.5 Hz below is about 2 cents at that pitch.
            v[i] = (i / 50) % 2 ? a : -a;
        }
        return v;
    };
    EXPECT_EQ(autocorrelate(square(0.0099f), SR), -1.0);
    EXPECT_NEAR(autocorrelate(square(0.0101f), SR), SR / 100.0, 0.5);
}

TEST(Autocorrelate, NonFiniteSamplesGiveMinusOne) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (float bad : {nan, inf, -inf}) {
        // The bad sample sits at the first place, inside, and at the last place, because the edges
        // are where trimming takes samples away. The block is made afresh each time, so one bad
        // sample alone has to be enough.
        for (std::size_t at : {std::size_t{0}, std::size_t{700}, BLOCK - 1}) {
            std::vector<float> block = sine(110.0, 0.5, BLOCK);
            block[at] = bad;
            EXPECT_EQ(autocorrelate(block, SR), -1.0) << bad << " at " << at;
        }
    }
}

TEST(Autocorrelate, TenSamplesOrFewerNeverHaveAPitch) {
    // Any values, the empty block included.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    // The bound is inclusive: 11 lengths, 0 to 10, with 50 random blocks for each.
    for (std::size_t n = 0; n <= 10; ++n) {
        for (int rep = 0; rep < 50; ++rep) {
            std::vector<float> v(n);
            for (auto& s : v) {
                s = u(rng);
            }
            ASSERT_EQ(autocorrelate(v, SR), -1.0) << n;
        }
    }
}

// --- Accuracy -------------------------------------------------------------

TEST(Autocorrelate, SinesReadWithinATenthOfACent) {
    // 40 Hz lies below the guitar: the worker, not the detector, decides what
    // counts as a pitch.
    const double freqs[] = {40.0, 82.41, 110.0, 146.83, 196.0, 246.94, 329.63, 440.0, 1000.0};
    const double phases[] = {0.0, 0.7, 1.9, 3.3, 5.1};
    // 0.02 is the quiet case: nothing is trimmed but the last sample.
    const double amplitudes[] = {0.02, 0.3, 0.5, 0.95};
    // A tenth of a cent is about 0.025 Hz at 440 Hz, far finer than whole lags can tell: a period
    // there is about 100.2 samples, and one lag more or less moves the reading by some 17 cents.
    // The detector has to interpolate to pass.
    for (double f : freqs) {
        for (double ph : phases) {
            for (double a : amplitudes) {
                const double got = autocorrelate(sine(f, a, BLOCK, SR, ph), SR);
                EXPECT_LT(std::abs(cents_between(got, f)), 0.1)
                    << f << " Hz, phase " << ph << ", amplitude " << a << ": read " << got;
            }
        }
    }
}

TEST(Autocorrelate, HarmonicTonesWithAWeakFundamentalReadWithinATenthOfACent) {
    struct Tone {
        const char* what;
        std::vector<double> amplitudes;
    };
    // The fundamental goes from the strongest partial to the weakest: in the last set 0.02 against
    // 0.25 puts it about 22 dB under the second harmonic.
    const Tone tones[] = {
        {"guitar-like", {0.3, 0.25, 0.15, 0.1, 0.05}},
        {"weak fundamental", {0.05, 0.3, 0.2, 0.15, 0.1}},
        {"very weak fundamental", {0.02, 0.25, 0.25, 0.2, 0.1, 0.05}},
    };
    for (const auto& t : tones) {
        for (double f : STRING_HZ) {
            for (double ph : {0.0, 0.9, 2.2}) {
                const double got = autocorrelate(harmonic_tone(f, t.amplitudes, BLOCK, SR, ph), SR);
                EXPECT_LT(std::abs(cents_between(got, f)), 0.1)
                    << t.what << " at " << f << " Hz, phase " << ph << ": read " << got;
            }
        }
    }
}

TEST(Autocorrelate, ReadsAnySampleRateAndBlockLength) {
    struct Case {
        int sr;
        std::size_t n;
        double f;
    };
    const Case cases[] = {{48000, 2048, 110.0},  {22050, 1024, 196.0},  {96000, 4096, 82.41},
                          {44100, 1500, 329.63}, {44100, 3000, 146.83}, {16000, 700, 110.0}};
    for (const auto& c : cases) {
        // The same rate must go to the tone and to the detector, because the detector finds a
        // period in samples and turns it into Hz with the rate it is told. Mixing up 48000 and
        // 44100 would shift the reading by about 147 cents.
        const double got = autocorrelate(sine(c.f, 0.5, c.n, c.sr, 0.3), c.sr);
        EXPECT_LT(std::abs(cents_between(got, c.f)), 0.1) << c.sr << " Hz, " << c.n << " samples";
    }
}

TEST(Autocorrelate, NoisyTonesOfAnyLengthReadTheirFrequency) {
    // Any length of at least three periods, any mix of four harmonics, hiss
    // 18 to 46 dB under the tone: within 5 cents (the hiss moves the short
    // blocks' readings by up to 4), or no pitch.
    std::mt19937 rng(11);
    std::normal_distribution<float> noise(0.0f, 1.0f);
    std::uniform_real_distribution<double> pick(0.0, 1.0);
    int read = 0;
    constexpr int REPS = 40;
    for (int rep = 0; rep < REPS; ++rep) {
        // Spreads the frequency evenly over three octaves, 70 to 560 Hz, rather than evenly in Hz,
        // which would favour the high notes.
        const double f = 70.0 * std::exp2(pick(rng) * 3.0);
        // Three periods and up to 1500 samples more: at 70 Hz at least 1890 samples, at 560 Hz at
        // least 236.
        const std::size_t n = static_cast<std::size_t>(3 * SR / f + pick(rng) * 1500);
        // Despite its name this is the standard deviation of the added noise, 0.002 to 0.052, so a
        // larger value means a noisier block.
        const double snr = 0.002 + 0.05 * pick(rng);
        const double amps[] = {0.4, 0.3 * pick(rng), 0.2 * pick(rng), 0.1};
        std::vector<float> v = harmonic_tone(f, amps, n, SR, 6.0 * pick(rng));
        for (auto& s : v) {
            s += static_cast<float>(snr) * noise(rng);
        }
        const double got = autocorrelate(v, SR);
        if (got != -1.0) {
            ++read;
            EXPECT_LT(std::abs(cents_between(got, f)), 5.0)
                << "rep " << rep << ", " << f << " Hz, n " << n << ": read " << got;
        }
    }
    // A -1.0 is tolerated above, so without this count a detector that gave up on all the blocks
    // would pass. With 40 repetitions at least 36 have to be read.
    EXPECT_GE(read, REPS * 9 / 10);
}

// --- The octave and the noise ----------------------------------------------

TEST(Autocorrelate, WeakOddHarmonicsReadInTheRightOctave) {
    // The 1st, 3rd and 5th harmonics 20 dB under the 2nd, as low strings often
    // sound through a microphone: the raw peak lies at half the period.
    const double amps[] = {0.04, 0.4, 0.04, 0.2, 0.04, 0.1};
    std::mt19937 rng(3);
    int shows_fault = 0, cases = 0;
    for (double f : STRING_HZ) {
        for (int rep = 0; rep < 5; ++rep) {
            const auto phases = random_phases(rng, std::size(amps));
            const std::vector<float> block = tone_with_phases(f, amps, phases, BLOCK);
            const double got = autocorrelate(block, SR);
            EXPECT_LT(std::abs(cents_between(got, f)), 0.1)
                << f << " Hz, phase set " << rep << ": read " << got;
            // The fixture does show the fault the guard mends: the plain sums
            // mostly peak higher at half the period than at the period.
            auto peak_near = [&](double lag) {
                const auto k = static_cast<std::size_t>(std::lround(lag));
                // Starting from the first of the five lags k - 2 to k + 2 spares an initial value
                // that would have to lie below all the sums. The lag must be at least 2, as k - 2
                // is unsigned; the smallest asked for is 67, half the period of the top string.
                double top = cross_sum(block, k - 2);
                for (std::size_t j = k - 1; j <= k + 2; ++j) {
                    top = std::max(top, cross_sum(block, j));
                }
                return top;
            };
            ++cases;
            // The strong even harmonics repeat at half the period as well, and a shorter lag sums
            // more products: for 82.41 Hz 1780 terms at lag 268 against 1513 at lag 535. That
            // lifts the wrong peak. With 30 cases the check below asks for at least 22 of them.
            shows_fault += peak_near(SR / f / 2) > peak_near(SR / f);
        }
    }
    EXPECT_GE(shows_fault, cases * 3 / 4) << shows_fault << " of " << cases;
}

TEST(Autocorrelate, NoToneReadsAnOctaveLowEvenInNoise) {
    struct Spectrum {
        const char* what;
        std::vector<double> amplitudes;
    };
    std::vector<Spectrum> spectra{
        {"sine", {1.0}},
        {"sawtooth", {}},
        {"square", {}},
        {"fundamental 24 dB under the 2nd", {0.063, 1.0, 0.5, 0.3, 0.2}},
        {"plucked at a fifth", {}},
        {"random", {}},
    };
    // Fills the entries left empty above by their index, so the order of the list must not change
    // without these numbers. The square wave gets explicit zeros for its even harmonics to keep
    // the position equal to the harmonic number, and the plucked string loses its 5th, 10th, 15th
    // and 20th, where the sine is practically zero.
    for (int h = 1; h <= 20; ++h) {
        spectra[1].amplitudes.push_back(1.0 / h);
        spectra[2].amplitudes.push_back(h % 2 ? 1.0 / h : 0.0);
        spectra[4].amplitudes.push_back(std::abs(std::sin(std::numbers::pi * h / 5.0)) / (h * h));
    }
    std::mt19937 rng(17);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::normal_distribution<double> noise(0.0, 1.0);
    for (int h = 1; h <= 8; ++h) {
        spectra[5].amplitudes.push_back(u(rng));
    }
    // The share read within 50 cents at least, a little under what is read:
    // the rest is no pitch, or far above the tone where the descent from lag
    // 0 stopped in the noise (the worker reports most of those as silence).
    struct Level {
        double snr_db;
        double right_at_least;
    };
    // Large enough that the noise factor, 10 to the power of -5e7, underflows to exactly 0, so the
    // clean level runs through the same code as the noisy ones.
    constexpr double CLEAN = 1e9;
    const Level levels[] = {{CLEAN, 1.0}, {20.0, 1.0}, {10.0, 0.6}, {6.0, 0.4}, {3.0, 0.25}};
    for (const auto& [snr_db, right_at_least] : levels) {
        int read = 0, blocks = 0;
        for (const auto& s : spectra) {
            for (double f : STRING_HZ) {
                for (int rep = 0; rep < 4; ++rep) {
                    const auto phases = random_phases(rng, s.amplitudes.size());
                    std::vector<float> block = tone_with_phases(f, s.amplitudes, phases, BLOCK);
                    // Brings the tone to an RMS of 0.1 whatever its spectrum, so that the noise
                    // can be set relative to that figure: 0.01 at 20 dB and about 0.05 at 6 dB.
                    const double gain = 0.1 / rms(block);
                    const double sigma = 0.1 * std::pow(10.0, -snr_db / 20.0);
                    for (auto& v : block) {
                        v = static_cast<float>(v * gain + sigma * noise(rng));
                    }
                    const double got = autocorrelate(block, SR);
                    ++blocks;
                    read += std::abs(cents_between(got, f)) < 50.0;
                    // An octave low would be -1200 cents; the bound at half of that also rules out
                    // other low readings such as a third of the pitch. Readings above the tone
                    // pass here and merely fail to count as read.
                    EXPECT_TRUE(got < 0.0 || cents_between(got, f) > -600.0)
                        << s.what << " at " << f << " Hz, SNR " << snr_db << " dB: read " << got;
                }
            }
        }
        std::printf("SNR %5.0f dB: %d of %d blocks read within 50 cents\n", snr_db, read, blocks);
        // A level has 6 spectra, 6 strings and 4 repetitions, 144 blocks: a share of 0.4 needs 58
        // of them read, and 1.0 allows no miss.
        EXPECT_GE(read, right_at_least * blocks) << "SNR " << snr_db << " dB";
    }
}

TEST(Autocorrelate, NoiseIsRarelyCalledANote) {
    // White, pink and brown noise, each at several levels. Brown noise
    // wanders slowly and so repeats loosely over short lags, at a rumble's
    // frequencies: once a fifth of its blocks were called a note.
    struct Case {
        const char* what;
        test::NoiseKind kind;
        double share_at_most;
    };
    const Case cases[] = {{"white", test::NoiseKind::white, 0.0},
                          {"pink", test::NoiseKind::pink, 0.005},
                          {"brown", test::NoiseKind::brown, 0.05}};
    std::mt19937 rng(23);
    constexpr int BLOCKS = 200;
    for (const auto& c : cases) {
        for (double level : {0.02, 0.1, 0.3}) {
            const std::vector<float> x = test::noise(c.kind, BLOCKS * BLOCK, level, rng);
            int notes = 0;
            const std::span<const float> all(x);
            for (int b = 0; b < BLOCKS; ++b) {
                notes += called_a_note(autocorrelate(all.subspan(b * BLOCK, BLOCK), SR));
            }
            const double share = double(notes) / BLOCKS;
            std::printf("%s noise at RMS %.2f: %d of %d blocks called a note\n", c.what, level,
                        notes, BLOCKS);
            EXPECT_LE(share, c.share_at_most) << c.what << " at RMS " << level;
        }
    }
}

// --- Robustness -----------------------------------------------------------

TEST(Autocorrelate, RandomBlocksGiveMinusOneOrAFrequencyUpToNyquist) {
    std::mt19937 rng(2024);
    std::uniform_int_distribution<std::size_t> length(0, 4096);
    std::uniform_int_distribution<int> kind(0, 9);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    const float specials[] = {std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(),
                              std::numeric_limits<float>::denorm_min(),
                              -1e-40f,
                              1e30f,
                              -1e30f,
                              std::numeric_limits<float>::max(),
                              0.0f,
                              0.5f};
    for (int rep = 0; rep < 3000; ++rep) {
        const std::size_t n = length(rng);
        std::vector<float> v(n);
        const int k = kind(rng);
        // u lies in -1 to 1, so this gives 20 to 6020 Hz, well past the range of notes on both
        // sides.
        const double f = 20.0 + 3000.0 * (u(rng) + 1.0f);
        const float scale = std::pow(10.0f, 30.0f * u(rng));
        bool finite = true;
        for (std::size_t i = 0; i < n; ++i) {
            switch (k) {
            case 0: // noise at a random scale, 1e-30 to 1e30
                v[i] = u(rng) * scale;
                break;
            case 1: // constant
                v[i] = specials[rep % 10];
                break;
            case 2: // a tone sprinkled with specials
                v[i] = std::sin(float(i) * float(f) / SR * 6.2831853f) * 0.5f;
                if (u(rng) > 0.99f) {
                    v[i] = specials[static_cast<std::size_t>(rep + i) % 10];
                }
                break;
            case 3: // subnormals only
                v[i] = u(rng) * 1e-39f;
                break;
            case 4: // loud edges around a quiet middle
                v[i] = (i < n / 3 || i > 2 * n / 3) ? 0.9f : u(rng) * 1e-3f;
                break;
            case 5: // huge tone
                // The squares reach 1e60, beyond what a float holds (about 3.4e38) though not a
                // double, so energies summed in single precision would overflow to infinity.
                v[i] = std::sin(float(i) * float(f) / SR * 6.2831853f) * 1e30f;
                break;
            case 6: // alternating full scale
                v[i] = i % 2 ? 1.0f : -1.0f;
                break;
            // Kinds 7, 8 and 9 all land here, so about three blocks in ten are of this sort;
            // roughly one sample in forty is replaced by a special.
            default: // noise mixed with specials
                v[i] = u(rng) > 0.95f ? specials[static_cast<std::size_t>(i) % 10] : u(rng);
                break;
            }
            // Judged from the samples as stored, since the specials land at random and a block of
            // a special kind may still be finite throughout. An empty block counts as finite.
            finite = finite && std::isfinite(v[i]);
        }
        const double got = autocorrelate(v, SR);
        const bool ok = got == -1.0 || (std::isfinite(got) && got > 0.0 && got <= SR / 2.0);
        ASSERT_TRUE(ok) << "rep " << rep << ", kind " << k << ", n " << n << ": " << got;
        if (!finite) {
            ASSERT_EQ(got, -1.0) << "rep " << rep << ", kind " << k;
        }
    }
}

TEST(Autocorrelate, GivesTheSameResultsFromSeveralThreadsAtOnce) {
    std::vector<std::vector<float>> blocks;
    for (std::size_t n : {2048, 1000, 4096, 2048, 333, 3000, 2047, 64}) {
        const double amps[] = {0.3, 0.2, 0.1};
        // The size before the push sets the pitch, from 82.41 Hz in steps of a tenth up to about
        // 140 Hz. The blocks of 333 and 64 samples are shorter than one period; their results need
        // not be right, only the same in all threads.
        blocks.push_back(harmonic_tone(82.41 * (1 + 0.1 * double(blocks.size())), amps, n));
    }
    std::vector<double> want;
    for (const auto& b : blocks) {
        want.push_back(autocorrelate(b, SR));
    }
    constexpr int THREADS = 6;
    // Sized before the first thread starts, and each thread appends to its own entry, so no lock
    // is needed. The expected values are worked out beforehand on this thread and only read after
    // that.
    std::vector<std::vector<double>> got(THREADS);
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            for (int rep = 0; rep < 100; ++rep) {
                // Each thread walks the blocks in its own order, so that the
                // first use of a transform size lands at different moments.
                for (std::size_t i = 0; i < blocks.size(); ++i) {
                    // With 8 blocks, thread 0 goes 0, 1, 2, 3 and thread 2 goes 2, 5, 0, 3.
                    const std::size_t j = (i * (t + 1) + t) % blocks.size();
                    const double r = autocorrelate(blocks[j], SR);
                    if (r != want[j]) {
                        got[t].push_back(double(j));
                    }
                }
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    for (int t = 0; t < THREADS; ++t) {
        EXPECT_TRUE(got[t].empty())
            << "thread " << t << " differed on " << got[t].size() << " blocks";
    }
}

TEST(PitchDetector, OneDetectorReadsBlocksOfAnyLengthUpToItsLongest) {
    // The same results as a fresh detector, whatever this one read before
    // (blocks of another length are never refined together), and as one made
    // for each block's own length within a hundredth of a cent: the noise
    // floor is estimated on a transform of the detector's own length.
    PitchDetector detector(SR, BLOCK);
    for (std::size_t n :
         {BLOCK, std::size_t{700}, std::size_t{1000}, BLOCK - 1, std::size_t{1500}}) {
        const double amps[] = {0.3, 0.2, 0.1};
        const std::vector<float> block = harmonic_tone(196.0, amps, n, SR, 0.4);
        const double got = detector.detect(block);
        EXPECT_LT(std::abs(cents_between(got, 196.0)), 0.1) << n;
        EXPECT_EQ(got, PitchDetector(SR, BLOCK).detect(block)) << n;
        EXPECT_NEAR(got, autocorrelate(block, SR), 6e-6 * got) << n;
    }
    // A block longer than the detector was made for has no pitch.
    EXPECT_EQ(detector.detect(sine(196.0, 0.5, BLOCK + 1)), -1.0);
    EXPECT_EQ(PitchDetector(0, BLOCK).detect(sine(196.0, 0.5, BLOCK)), -1.0);
}

TEST(PitchDetector, AFadingNoteIsNotLeftForItsHarmonic) {
    // An A2 whose fundamental and second harmonic fade faster than its third:
    // late in the note the block repeats best at the third's period, which
    // once read E4 from then on. Then a new E4 is plucked, which reads at once.
    constexpr std::size_t NOTE_BLOCKS = 30, BLOCKS = 36;
    std::vector<float> x(BLOCKS * BLOCK);
    for (std::size_t i = 0; i < x.size(); ++i) {
        const bool second = i >= NOTE_BLOCKS * BLOCK;
        const double t = double(second ? i - NOTE_BLOCKS * BLOCK : i) / SR;
        const double w = 2.0 * std::numbers::pi * t;
        x[i] = static_cast<float>(
            second
                ? 0.3 * std::exp(-1.5 * t) * (std::sin(w * 329.63) + 0.4 * std::sin(2 * w * 329.63))
                : 0.3 * std::exp(-3.0 * t) * std::sin(w * 110.0) +
                      0.15 * std::exp(-2.5 * t) * std::sin(2 * w * 110.0 + 0.4) +
                      0.12 * std::exp(-0.6 * t) * std::sin(3 * w * 110.0 + 1.1));
    }
    PitchDetector detector(SR, BLOCK);
    for (std::size_t b = 0; b < BLOCKS; ++b) {
        const double got = detector.detect(std::span<const float>(x).subspan(b * BLOCK, BLOCK));
        const double note = b < NOTE_BLOCKS ? 110.0 : 329.63;
        // The fading note may also read no pitch; the pluck reads at once.
        if (got != -1.0 || b == NOTE_BLOCKS || b < 10) {
            EXPECT_LT(std::abs(cents_between(got, note)), 1.0) << "block " << b << ": " << got;
        }
    }
}

TEST(PitchDetector, NoisyStreamsReadSteadierThanSingleBlocks) {
    // A quiet steady tone 18 dB over white noise, read as a stream by one
    // detector and block by block by fresh ones: the stream's readings come
    // from three blocks with the floor taken out.
    std::mt19937 rng(9);
    std::normal_distribution<double> hiss(0.0, 0.0031623);
    constexpr std::size_t BLOCKS = 60;
    const double amps[] = {0.03, 0.015, 0.009};
    std::vector<float> x = harmonic_tone(110.0, amps, BLOCKS * BLOCK, SR, 0.2);
    for (auto& v : x) {
        v += static_cast<float>(hiss(rng));
    }
    PitchDetector stream(SR, BLOCK);
    std::vector<double> streamed, single;
    for (std::size_t b = 0; b < BLOCKS; ++b) {
        const auto block = std::span<const float>(x).subspan(b * BLOCK, BLOCK);
        const double s = stream.detect(block), one = autocorrelate(block, SR);
        if (s > 0.0) {
            streamed.push_back(std::abs(cents_between(s, 110.0)));
        }
        if (one > 0.0) {
            single.push_back(std::abs(cents_between(one, 110.0)));
        }
    }
    ASSERT_GE(streamed.size(), BLOCKS - 2);
    const double p90_stream = test::percentile(streamed, 0.9);
    const double p90_single = test::percentile(single, 0.9);
    std::printf("p90: stream %.3f c, single blocks %.3f c\n", p90_stream, p90_single);
    EXPECT_LT(p90_stream, 0.6);
    EXPECT_LT(p90_stream, p90_single / 2.0);
}

TEST(PitchRange, BoundsAreExcluded) {
    // 50.0 and 1500.0 are exact as doubles, so these rows do test equality with the bounds; 50.01
    // and 1499.99 show that the range begins right beside them.
    const std::pair<double, bool> cases[] = {
        {-1.0, false}, {40.3, false},   {50.0, false},   {50.01, true},
        {110.0, true}, {1499.99, true}, {1500.0, false}, {2000.0, false},
    };
    for (const auto& [freq, expected] : cases) {
        EXPECT_EQ(is_pitch_in_range(freq), expected) << freq;
    }
}

// --- The autocorrelation itself ---------------------------------------------

TEST(Autocorrelation, MatchesDirectSumsUpToRounding) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    struct Case {
        std::size_t n;
        float scale;
    };
    // The lengths include 1 and both sides of powers of two. The scales reach from subnormal
    // samples at 1e-41 to 3e38, near the top of float, where a product of two samples fits only in
    // a double.
    const Case cases[] = {{1, 1.0f},     {2, 1.0f},      {3, 0.5f},     {10, 1.0f},
                          {17, 1.0f},    {100, 1.0f},    {1023, 1.0f},  {1024, 1.0f},
                          {2047, 1.0f},  {2048, 0.25f},  {3001, 1.0f},  {4096, 1.0f},
                          {2047, 1e30f}, {2047, 1e-30f}, {500, 1e-41f}, {777, 3e38f}};
    for (const auto& c : cases) {
        std::vector<float> y(c.n);
        for (auto& v : y) {
            v = u(rng) * c.scale;
        }
        detail::Autocorrelation got(c.n);
        ASSERT_TRUE(got.compute(y));
        ASSERT_EQ(got.size(), c.n);
        // The sum at lag 0 is the block's energy, and no other lag's sum can exceed it in size.
        // Errors are measured against it because the sums at other lags may lie near zero, where a
        // tolerance relative to the sum itself would be too strict.
        const double c0 = cross_sum(y, 0);
        for (std::size_t k = 0; k < c.n; ++k) {
            const double want = cross_sum(y, k);
            ASSERT_NEAR(got[k], want, 2e-6 * c0)
                << "n " << c.n << ", scale " << c.scale << ", lag " << k;
        }
    }
    detail::Autocorrelation c(100);
    // Both an empty block and one a sample longer than the object was made for are refused, and
    // the size then reads 0.
    EXPECT_FALSE(c.compute({}));
    EXPECT_FALSE(c.compute(std::vector<float>(101, 0.5f)));
    EXPECT_EQ(c.size(), 0u);
}

TEST(Autocorrelation, DirectSumsCountTheOverlapOnly) {
    const std::vector<float> y{1.0f, 2.0f, 3.0f, 4.0f};
    // Worked by hand: lag 1 gives 1*2 + 2*3 + 3*4 = 20. The energies below take the squares
    // without a partner off both ends: at lag 1, 60 - 16 - 1 = 43. Whole numbers this small are
    // exact in floating point, so equality can be asked for.
    const double cross[] = {30.0, 20.0, 11.0, 4.0, 0.0};
    const double energy[] = {60.0, 2 * 30.0 - 16.0 - 1.0, 30.0 - 25.0 + 30.0 - 5.0, 1.0 + 16.0,
                             0.0};
    for (std::size_t k = 0; k < 5; ++k) {
        EXPECT_EQ(cross_sum(y, k), cross[k]) << k;
        EXPECT_EQ(energy_sum(y, k), energy[k]) << k;
    }
}

TEST(Autocorrelation, NormalisedValuesMatchTheirDefinition) {
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (std::size_t n : {12, 101, 2047}) {
        std::vector<float> y(n);
        for (auto& v : y) {
            v = u(rng);
        }
        const double energy = cross_sum(y, 0);
        detail::Autocorrelation c(n);
        ASSERT_TRUE(c.compute(y, energy));
        for (std::size_t start : {std::size_t{1}, n / 3, n / 2, n - 2}) {
            const detail::NormalisedAround around(y, energy, c, start);
            // Looks at up to three lags on either side of the start, cut off at lag 0 and at the
            // end of the block. The test of start comes before the subtraction because start - 3
            // would wrap for a smaller one: from 1 the lags are 0 to 4.
            for (std::size_t k = start > 3 ? start - 3 : 0; k < std::min(n, start + 4); ++k) {
                // Dividing by this also divides the error of the numerator, so the tolerance below
                // grows as the overlap shrinks. At lag 0 it is twice the energy, which makes the
                // tolerance 2e-6.
                const double div = energy_sum(y, k);
                const double want = div > 0.0 ? 2.0 * cross_sum(y, k) / div : 0.0;
                // The numerators come from the single-precision transform.
                EXPECT_NEAR(around.value(k), want, 4e-6 * energy / div)
                    << "n " << n << ", from " << start << ", lag " << k;
            }
        }
    }
}

} // namespace
} // namespace tonkelo
