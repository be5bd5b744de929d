// tonkelo-accuracy: how closely the detector reads sines and rendered guitar
// notes, next to the reading through the raw autocorrelation peak.
//
//   tonkelo-accuracy [--effects] [--seconds S] [--quiet]

#include "accuracy.h"

#include "audio/capture_format.h"
#include "guitar_render.h"
#include "pitch/pitch_detector.h"
#include "reference_pitch.h"
#include "render_error.h"
#include "tones.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <random>
#include <vector>

using namespace tonkelo;
using namespace tonkelo::test;

namespace {

void usage(std::FILE* to) {
    std::fputs("usage: tonkelo-accuracy [--effects] [--seconds S] [--quiet]\n"
               "\n"
               "Reads sines at the open-string frequencies (50 random phases and amplitudes\n"
               "each) and GM guitars 24 to 30 on every open string, rendered by fluidsynth,\n"
               "with the detector and with the raw-peak reading, and prints their errors in\n"
               "cents. A note's reference pitch is measured over its whole sustain.\n"
               "  --effects    render with fluidsynth's reverb and chorus\n"
               "  --seconds S  length of each note (default 3)\n"
               "  --quiet      only the summaries, not every note\n",
               to);
}

void print_stats(const char* what, const ErrorStats& s) {
    std::printf("  %-9s median %6.3f  p90 %6.3f  worst %7.3f  mean %+7.3f  >5c %5.1f%%  "
                "gross %zu/%zu\n",
                what, s.median, s.p90, s.worst, s.mean, 100.0 * s.over_5, s.gross, s.blocks);
}

void sines() {
    std::printf("Sines, capture blocks, 50 random phases and amplitudes (0.05 to 0.95):\n");
    std::printf("  %9s  %26s  %26s\n", "", "detector (mean / worst)", "raw peak (mean / worst)");
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> phase(0.0, 2.0 * std::numbers::pi);
    std::uniform_real_distribution<double> amp(0.05, 0.95);
    const double freqs[] = {82.41, 110.0, 146.83, 196.0, 246.94, 329.63, 440.0, 1000.0};
    for (double f : freqs) {
        double sum_m = 0, worst_m = 0, sum_u = 0, worst_u = 0;
        constexpr int RUNS = 50;
        for (int r = 0; r < RUNS; ++r) {
            const auto block = sine(f, amp(rng), BUFFER_FRAMES, SAMPLE_RATE, phase(rng));
            const double m = cents_between(autocorrelate(block, SAMPLE_RATE), f);
            const double u = cents_between(autocorrelate_raw_peak(block, SAMPLE_RATE), f);
            sum_m += m;
            sum_u += u;
            worst_m = std::max(worst_m, std::abs(m));
            worst_u = std::max(worst_u, std::abs(u));
        }
        std::printf("  %7.2f Hz  %+12.4f / %9.4f  %+12.4f / %9.4f\n", f, sum_m / RUNS, worst_m,
                    sum_u / RUNS, worst_u);
    }
}

} // namespace

int main(int argc, char** argv) {
    GuitarOptions options;
    bool quiet = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--effects") == 0) {
            options.effects = true;
        } else if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            options.seconds = std::atof(argv[++i]);
        } else if (std::strcmp(argv[i], "--quiet") == 0) {
            quiet = true;
        } else {
            const bool help = std::strcmp(argv[i], "--help") == 0;
            usage(help ? stdout : stderr);
            return 2;
        }
    }

    sines();

    if (!guitar_render_available()) {
        std::fprintf(stderr, "tonkelo-accuracy: fluidsynth or %s missing\n",
                     gm_soundfont().c_str());
        return 1;
    }
    std::printf("\nGuitars, GM programs %d to %d, open strings, %.1f s notes, effects %s:\n",
                GM_GUITAR_FIRST, GM_GUITAR_LAST, options.seconds, options.effects ? "on" : "off");
    PooledErrors pooled;
    for (int program = GM_GUITAR_FIRST; program <= GM_GUITAR_LAST; ++program) {
        for (int note : OPEN_STRING_NOTES) {
            NoteReadings r;
            try {
                r = read_guitar_note(program, note, options);
            } catch (const RenderError& e) {
                std::fprintf(stderr, "tonkelo-accuracy: %s\n", e.what());
                return 1;
            }
            const auto [em, eu] = pooled.add(r);
            if (!quiet) {
                const ErrorStats sm = error_stats(em), su = error_stats(eu);
                const ErrorStats alone = error_stats(cents_errors(r.detector, r.reference_hz));
                std::printf("  program %d note %d: reference %9.4f Hz (%+6.2f c from nominal), "
                            "%2zu blocks, %zu gross (detector alone %zu); median %.3f / %.3f, "
                            "p90 %.3f / %.3f\n",
                            program, note, r.reference_hz,
                            cents_between(r.reference_hz, midi_note_hz(note)), sm.blocks, sm.gross,
                            alone.gross, sm.median, su.median, sm.p90, su.p90);
            }
        }
    }
    std::printf("All blocks (|cents| against each note's sustain pitch; gross = no pitch or\n"
                "more than 50 cents off in either form, left out of both):\n");
    print_stats("detector", error_stats(pooled.sustain_detector));
    print_stats("raw peak", error_stats(pooled.sustain_raw_peak));
    std::printf("The detector alone, on every block:\n");
    print_stats("detector", error_stats(pooled.detector_alone));
    std::printf("Against the pitch of the 16384 samples around each block instead, which\n"
                "takes out the glide of the plucked string:\n");
    print_stats("detector", error_stats(pooled.local_detector));
    print_stats("raw peak", error_stats(pooled.local_raw_peak));
    return 0;
}
