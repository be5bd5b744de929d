// Writes a WAV of an A2 (110 Hz) that the tuner should call in tune.
//
//   in_tune_note guitar OUT.wav   a rendered guitar note, its bend corrected
//                                 until its sustain reads within 1 cent of 110 Hz
//   in_tune_note tone OUT.wav S   a steady harmonic tone of S seconds at 110 Hz
//   in_tune_note plucks OUT.wav S a rendered guitar low E (E2), plucked anew
//                                 every 2.5 s for S seconds, as a player tunes
//
// Prints the measured pitch; exits 1 when the note cannot be made in tune.

#include "guitar_render.h"
#include "reference_pitch.h"
#include "tones.h"
#include "wav_file.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <span>
#include <string>
#include <vector>

namespace tonkelo::e2e {
namespace {

using namespace tonkelo::test;

constexpr double TARGET_HZ = 110.0;
constexpr int A2 = 45;
constexpr int STEEL_GUITAR = 25;
constexpr double NOTE_SECONDS = 4.0;
constexpr int E2 = 40;
constexpr double PLUCK_SECONDS = 2.5;

// The pitch over the sustain, weighted by level (loud early periods count more).
double sounding_pitch(const std::vector<float>& note) {
    const SampleRange sustain = sustain_range(note);
    if (sustain.size() < SAMPLE_RATE / 4) {
        return -1.0;
    }
    return reference_pitch(std::span(note).subspan(sustain.begin, sustain.size()), SAMPLE_RATE,
                           TARGET_HZ);
}

int write_guitar(const char* path) {
    // The soundfont's samples are not tuned exactly; measure and bend back.
    double bend = 0.0;
    for (int attempt = 0; attempt < 4; ++attempt) {
        const std::vector<float> note = render_guitar(STEEL_GUITAR, A2, bend, NOTE_SECONDS);
        const double hz = sounding_pitch(note);
        if (hz <= 0.0) {
            std::fprintf(stderr, "in_tune_note: no clear pitch in the rendered note\n");
            return 1;
        }
        const double error = cents_between(hz, TARGET_HZ);
        std::printf("bend %+.2f cents: %.3f Hz (%+.2f cents)\n", bend, hz, error);
        if (std::abs(error) <= 1.0) {
            write_wav_f32(path, note, SAMPLE_RATE);
            return 0;
        }
        bend -= error;
    }
    std::fprintf(stderr, "in_tune_note: could not bring the note within 1 cent of %.1f Hz\n",
                 TARGET_HZ);
    return 1;
}

int write_tone(const char* path, double seconds) {
    // A plucked string's harmonics, held steady.
    const double harmonics[] = {0.30, 0.18, 0.10, 0.06, 0.03};
    const auto count = static_cast<std::size_t>(seconds * SAMPLE_RATE);
    const std::vector<float> tone = harmonic_tone(TARGET_HZ, harmonics, count);
    std::printf("tone %.3f Hz, %.1f s\n", reference_pitch(tone, SAMPLE_RATE, TARGET_HZ), seconds);
    write_wav_f32(path, tone, SAMPLE_RATE);
    return 0;
}

int write_plucks(const char* path, double seconds) {
    const std::vector<float> pluck = render_guitar(STEEL_GUITAR, E2, 0.0, PLUCK_SECONDS);
    std::vector<float> plucks;
    const auto count = static_cast<std::size_t>(seconds * SAMPLE_RATE);
    while (plucks.size() < count) {
        plucks.insert(plucks.end(), pluck.begin(), pluck.end());
    }
    plucks.resize(count);
    std::printf("low E plucked every %.1f s, %.1f s\n", PLUCK_SECONDS, seconds);
    write_wav_f32(path, plucks, SAMPLE_RATE);
    return 0;
}

} // namespace
} // namespace tonkelo::e2e

int main(int argc, char* argv[]) {
    using namespace tonkelo::e2e;
    try {
        const std::string mode = argc > 1 ? argv[1] : "";
        if (mode == "guitar" && argc == 3) {
            return write_guitar(argv[2]);
        }
        if ((mode == "tone" || mode == "plucks") && argc == 4) {
            const double seconds = std::atof(argv[3]);
            if (seconds > 0.0) {
                return mode == "tone" ? write_tone(argv[2], seconds)
                                      : write_plucks(argv[2], seconds);
            }
        }
        std::fprintf(stderr,
                     "usage: in_tune_note guitar OUT.wav | tone OUT.wav SECONDS | plucks OUT.wav "
                     "SECONDS\n");
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "in_tune_note: %s\n", e.what());
        return 1;
    }
}
