// tonkelo-accuracy: how closely the detector reads sines and rendered guitar
// notes, next to the reading through the raw autocorrelation peak.
//
//   tonkelo-accuracy [--effects] [--seconds S] [--quiet] [--onsets] [--jobs N]

#include "accuracy.h"

#include "audio/capture_format.h"
#include "guitar_render.h"
#include "pitch/pitch_detector.h"
#include "pitch/tuning.h"
#include "reference_pitch.h"
#include "render_error.h"
#include "tones.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <numbers>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace tonkelo;
using namespace tonkelo::test;

namespace {

// Goes to the stream the caller picks: main sends it to stdout when --help asked for it and to
// stderr when an option was not understood, so the text does not mix with redirected results.
void usage(std::FILE* to) {
    std::fputs("usage: tonkelo-accuracy [--effects] [--seconds S] [--quiet] [--onsets]\n"
               "                        [--jobs N]\n"
               "\n"
               "Reads sines at the open-string frequencies (50 random phases and amplitudes\n"
               "each) and GM guitars 24 to 30 on every open string, rendered by fluidsynth,\n"
               "with the detector and with the raw-peak reading, and prints their errors in\n"
               "cents. A note's reference pitch is measured over its whole sustain, and\n"
               "its pitch at each block over the 6144 samples around it; the same notes\n"
               "again with white noise at -50 dBFS, read until they fade to the gate.\n"
               "Then the onsets: every open string of every guitar, detuned three ways,\n"
               "with and without effects, started at 16 offsets inside the first block,\n"
               "each reading of the first 0.3 s against the note's pitch. Last, the share\n"
               "of noise blocks called a note.\n"
               "  --effects    render the sustained notes with fluidsynth's reverb and chorus\n"
               "  --seconds S  length of each sustained note (default 3)\n"
               "  --quiet      only the summaries, not every note\n"
               "  --onsets     only the onsets and the noise\n"
               "  --jobs N     notes rendered and read at once (default 4)\n",
               to);
}

// Prints one row of a table. The share over 5 cents is kept as a fraction and scaled here, so
// 0.042 prints as 4.2%. Gross blocks are part of the block total but not of the median, p90 or
// worst, so a row with small errors still has to be read together with its gross count.
void print_stats(const char* what, const ErrorStats& s) {
    std::printf("  %-9s median %6.3f  p90 %6.3f  worst %7.3f  mean %+7.3f  >5c %5.1f%%  "
                "gross %zu/%zu\n",
                what, s.median, s.p90, s.worst, s.mean, 100.0 * s.over_5, s.gross, s.blocks);
}

// Calls autocorrelate directly on single blocks instead of going through a PitchDetector, so
// nothing carries over from one run to the next. The fixed seed makes a second run of the same
// build draw the same tones.
void sines() {
    std::printf("Sines, capture blocks, 50 random phases and amplitudes (0.05 to 0.95):\n");
    std::printf("  %9s  %26s  %26s\n", "", "detector (mean / worst)", "raw peak (mean / worst)");
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> phase(0.0, 2.0 * std::numbers::pi);
    std::uniform_real_distribution<double> amp(0.05, 0.95);
    const double freqs[] = {82.41, 110.0, 146.83, 196.0, 246.94, 329.63, 440.0, 1000.0};
    for (double f : freqs) {
        // The sums keep the sign and the worst values drop it, so a steady bias can be told from
        // scatter: errors of +2 and -2 cents give a mean of 0 and a worst of 2.
        double sum_m = 0, worst_m = 0, sum_u = 0, worst_u = 0;
        constexpr int RUNS = 50;
        for (int r = 0; r < RUNS; ++r) {
            // Both readings get this same block, so a difference between the two columns comes
            // from the method and not from the phase or amplitude drawn.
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

// Detuned as a guitar being tuned is: flat, nearly right and sharp.
constexpr double ONSET_BENDS[] = {-40.0, -10.0, 30.0};

// Shares the notes out among `jobs` threads, each with its own detector and counters, and merges
// the counters once the threads have ended. Gives back an exit code: 0, or 1 when a note could not
// be rendered, in which case no summary is printed.
int onsets(int jobs, bool quiet) {
    struct Job {
        int program, note;
        double bend;
        bool effects;
    };
    std::vector<Job> work;
    // Both effects settings are part of the work list, so the --effects option has no bearing on
    // this part. With programs 24 to 30 and six strings the list holds 2 * 7 * 6 * 3 = 252 notes,
    // which at 16 offsets makes 4032 starts.
    for (bool effects : {false, true}) {
        for (int program = GM_GUITAR_FIRST; program <= GM_GUITAR_LAST; ++program) {
            for (int note : OPEN_STRING_NOTES) {
                for (double bend : ONSET_BENDS) {
                    work.push_back({program, note, bend, effects});
                }
            }
        }
    }
    std::printf("\nOnsets: GM programs %d to %d, open strings, bent %+.0f, %+.0f and %+.0f "
                "cents,\nwith and without effects (%zu notes), each started at %d offsets in "
                "its first block;\nthe readings of the first %.2f s against the note's "
                "sustain pitch:\n",
                GM_GUITAR_FIRST, GM_GUITAR_LAST, ONSET_BENDS[0], ONSET_BENDS[1], ONSET_BENDS[2],
                work.size(), ONSET_OFFSETS, ONSET_SECONDS);
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex print_mutex;
    // One slot per thread, sized before the threads start: they hold references into this vector,
    // which must not grow while they run. Since each thread writes to its own slot, counting needs
    // no lock. `jobs` must be at least 1, or no thread would take up the work; main sees to that.
    std::vector<OnsetStats> stats(static_cast<std::size_t>(jobs));
    std::vector<std::thread> threads;
    for (int t = 0; t < jobs; ++t) {
        threads.emplace_back([&, t] {
            PitchDetector detector(SAMPLE_RATE, BUFFER_FRAMES);
            OnsetStats& mine = stats[static_cast<std::size_t>(t)];
            // The atomic increment hands each index to one thread. A thread that finds the list
            // used up still moves `next` on, so its final value is not a count of notes done.
            // `failed` is looked at before each note, so the other threads finish the note in hand
            // and then stop.
            for (std::size_t i = next++; i < work.size() && !failed; i = next++) {
                const Job& j = work[i];
                OnsetNote note;
                try {
                    note = render_onset_note(j.program, j.note, j.bend, j.effects);
                } catch (const RenderError& e) {
                    const std::lock_guard lock(print_mutex);
                    std::fprintf(stderr, "tonkelo-accuracy: %s\n", e.what());
                    failed = true;
                    return;
                }
                ++mine.notes;
                std::size_t wrong = 0;
                std::string firsts;
                for (int o = 0; o < ONSET_OFFSETS; ++o) {
                    // Multiplying before dividing keeps the offsets evenly spread in whole
                    // samples: o = 0 starts the note with the block, o = 8 half a block in, and o
                    // = 15 a sixteenth before the block's end.
                    const auto offset = static_cast<std::size_t>(o) * BUFFER_FRAMES / ONSET_OFFSETS;
                    const std::vector<double> r = onset_readings(note, offset, detector);
                    if (mine.add_start(note, offset, r)) {
                        ++wrong;
                        // Picks out the reading that add_start judged, the first one in pitch
                        // range, skipping blocks without a pitch. The strings pile up over the
                        // offsets, so the report line lists one frequency for each wrong start.
                        for (double v : r) {
                            if (is_pitch_in_range(v)) {
                                char buf[32];
                                std::snprintf(buf, sizeof buf, " %.1f", v);
                                firsts += buf;
                                break;
                            }
                        }
                    }
                }
                // Adds 1 at most, however many offsets went wrong: a note misread at 5 of its 16
                // starts adds 5 to the wrong starts but 1 here.
                mine.notes_wrong_first += wrong > 0;
                if (!quiet && wrong > 0) {
                    // The lock keeps lines from different threads apart but does not order them,
                    // so the notes may be listed in another order on the next run.
                    const std::lock_guard lock(print_mutex);
                    std::printf("  program %d note %d bent %+.0f, effects %s (%.2f Hz): %zu of %d "
                                "starts read first as%s\n",
                                j.program, j.note, j.bend, j.effects ? "on" : "off",
                                note.reference_hz, wrong, ONSET_OFFSETS, firsts.c_str());
                }
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    // Leaves before merging, because after a failure the counters cover an arbitrary part of the
    // notes and their percentages would mean little.
    if (failed) {
        return 1;
    }
    // Merging needs no lock, as the threads have been joined by now.
    OnsetStats all;
    for (const auto& s : stats) {
        all.merge(s);
    }
    std::printf("  starts with a wrong first reading  %zu of %zu (%.2f %%); notes with one at any "
                "offset %zu of %zu\n",
                all.wrong_first, all.starts, 100.0 * double(all.wrong_first) / double(all.starts),
                all.notes_wrong_first, all.notes);
    // The lower bound of 1 on the divisor keeps the share at 0 instead of 0/0 when no start gave a
    // pitch.
    std::printf("  onset readings wrong               %zu of %zu (%.2f %%), an octave or more low "
                "%zu\n",
                all.wrong_readings, all.readings,
                100.0 * double(all.wrong_readings) / double(std::max<std::size_t>(all.readings, 1)),
                all.octave_low);
    std::printf("  time to the first reading          mean %.1f ms, worst %.1f ms; no reading "
                "in %.2f s: %zu starts\n",
                1000.0 * all.mean_first_seconds(), 1000.0 * all.first_seconds_worst, ONSET_SECONDS,
                all.never_read);
    return 0;
}

// White noise of the noisy set: -50 dBFS.
constexpr double NOISE_RMS = 0.0031623;

// Steady tones of the open strings under white noise at -50 dBFS, read as a
// stream: their error and the change from block to block, where the pitch
// does not move at all.
void steady_tones() {
    std::printf("\nSteady tones (five harmonics falling as 1/h) of the open strings, 40 blocks "
                "each,\nwith white noise at -50 dBFS; |cents| from the tone, p90, and the "
                "block-to-block change:\n");
    const double amps[] = {1.0, 0.5, 0.33, 0.25, 0.2};
    std::mt19937 rng(31);
    constexpr std::size_t BLOCKS = 40;
    // The noise stays at -50 dBFS while the tone drops, so the three passes have the tone 30, 20
    // and 15 dB above it.
    for (double level_db : {-20.0, -30.0, -35.0}) {
        std::vector<double> errors, steps;
        std::size_t read = 0, blocks = 0;
        for (const auto& row : STANDARD_TUNING) {
            std::vector<float> x =
                harmonic_tone(row.freq, amps, BLOCKS * BUFFER_FRAMES, SAMPLE_RATE, 0.7);
            // Measures the tone's own RMS so that it can be scaled to the wanted level. At -20
            // dBFS the target is 0.1, so a tone with an RMS of 0.5 gets a gain of 0.2. The noise
            // is added after the scaling and is not part of the level.
            double sum = 0.0;
            for (float v : x) {
                sum += double(v) * v;
            }
            const double gain = std::pow(10.0, level_db / 20.0) / std::sqrt(sum / double(x.size()));
            // The generator runs on over the strings and levels, so each tone gets a different
            // stretch of noise.
            const std::vector<float> hiss = noise(NoiseKind::white, x.size(), NOISE_RMS, rng);
            for (std::size_t i = 0; i < x.size(); ++i) {
                x[i] = static_cast<float>(x[i] * gain + hiss[i]);
            }
            // A new detector for each tone, then fed that tone's blocks in order, so that readings
            // of the previous string cannot influence this one.
            PitchDetector detector(SAMPLE_RATE, BUFFER_FRAMES);
            double last = -1.0;
            for (std::size_t b = 0; b < BLOCKS; ++b) {
                const double r = detector.detect(
                    std::span<const float>(x).subspan(b * BUFFER_FRAMES, BUFFER_FRAMES));
                ++blocks;
                // A block without a pitch counts as a block but gives no error, and it breaks the
                // chain of changes, so a step is not measured across a gap. Four blocks read as
                // pitch, pitch, none, pitch give three errors and one step.
                if (!is_pitch_in_range(r)) {
                    last = -1.0;
                    continue;
                }
                ++read;
                errors.push_back(std::abs(cents_between(r, row.freq)));
                if (last > 0.0) {
                    steps.push_back(std::abs(cents_between(r, last)));
                }
                last = r;
            }
        }
        std::printf("  %3.0f dBFS: read %zu of %zu blocks, error median %.3f p90 %.3f; change "
                    "median %.3f p90 %.3f\n",
                    level_db, read, blocks, percentile(errors, 0.5), percentile(errors, 0.9),
                    percentile(steps, 0.5), percentile(steps, 0.9));
    }
}

// Feeds the detector sound that has no note in it, so any pitch in range is a false one. A single
// detector runs through the kinds and levels in turn, and the generator is seeded once, so
// reordering the loops changes the noise that each case gets.
void noises() {
    std::printf("\nNoise, 200 blocks of each kind and level, share called a note (50 to 1500 "
                "Hz):\n");
    const std::pair<const char*, NoiseKind> kinds[] = {
        {"white", NoiseKind::white}, {"pink", NoiseKind::pink}, {"brown", NoiseKind::brown}};
    PitchDetector detector(SAMPLE_RATE, BUFFER_FRAMES);
    std::mt19937 rng(23);
    constexpr std::size_t BLOCKS = 200;
    for (const auto& [name, kind] : kinds) {
        std::printf("  %-5s", name);
        for (double level : {0.02, 0.1, 0.3}) {
            const std::vector<float> x = noise(kind, BLOCKS * BUFFER_FRAMES, level, rng);
            std::size_t notes = 0;
            for (std::size_t b = 0; b < BLOCKS; ++b) {
                // The range test adds 0 or 1, so `notes` counts false notes; 3 of them in 200
                // blocks print as 1.5 %.
                notes += is_pitch_in_range(detector.detect(
                    std::span<const float>(x).subspan(b * BUFFER_FRAMES, BUFFER_FRAMES)));
            }
            std::printf("  RMS %.2f: %5.1f %%", level, 100.0 * double(notes) / BLOCKS);
        }
        std::printf("\n");
    }
}

// Every open string of every guitar, read in `jobs` threads; false when one
// could not be rendered.
bool guitars(const GuitarOptions& options, int jobs, bool quiet, PooledErrors& pooled) {
    struct Job {
        int program, note;
    };
    std::vector<Job> work;
    for (int program = GM_GUITAR_FIRST; program <= GM_GUITAR_LAST; ++program) {
        for (int note : OPEN_STRING_NOTES) {
            work.push_back({program, note});
        }
    }
    // Sized in advance so that each thread can store its result at the index it took, without a
    // lock and without moving the others' results. It also keeps the results in the order of the
    // work list.
    std::vector<NoteReadings> readings(work.size());
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < jobs; ++t) {
        threads.emplace_back([&] {
            for (std::size_t i = next++; i < work.size() && !failed; i = next++) {
                try {
                    readings[i] = read_guitar_note(work[i].program, work[i].note, options);
                } catch (const RenderError& e) {
                    std::fprintf(stderr, "tonkelo-accuracy: %s\n", e.what());
                    failed = true;
                }
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    // Returns before anything is pooled, so a failure leaves `pooled` as the caller passed it.
    if (failed) {
        return false;
    }
    // Pooled in the same order whatever the threads did.
    for (const NoteReadings& r : readings) {
        // The pool keeps a running total over the notes; the difference from this value gives the
        // harmonic blocks of this note alone.
        const std::size_t harmonics_before = pooled.harmonic_blocks;
        const auto [em, eu] = pooled.add(r);
        if (!quiet) {
            const ErrorStats sm = error_stats(em), su = error_stats(eu);
            // Worked out afresh from the readings, because `em` also has the raw peak's gross
            // blocks marked. If the detector misses 2 blocks and the raw peak 3 others, the line
            // shows 5 gross and 2 for the detector alone.
            const ErrorStats alone = error_stats(cents_errors(r.detector, r.reference_hz));
            const ErrorStats at = error_stats(cents_errors(r.detector, r.local_hz));
            std::printf("  program %d note %d: reference %9.4f Hz (%+6.2f c from nominal), "
                        "%2zu blocks, %zu gross (detector alone %zu); median %.3f / %.3f, "
                        "p90 %.3f / %.3f; at each block p90 %.3f; at a harmonic %zu\n",
                        r.program, r.midi_note, r.reference_hz,
                        cents_between(r.reference_hz, midi_note_hz(r.midi_note)), sm.blocks,
                        sm.gross, alone.gross, sm.median, su.median, sm.p90, su.p90, at.p90,
                        pooled.harmonic_blocks - harmonics_before);
        }
    }
    return true;
}

// Used for both the clean and the noisy set, so the two reports can be compared row by row.
void print_at_block(const PooledErrors& p) {
    std::printf("Against the note's pitch at each block (a parabola in time through the pitch\n"
                "of five short windows over the 6144 samples around it; gross = the detector's\n"
                "own):\n");
    print_stats("all", error_stats(p.at_block));
    print_stats("< -30 dB", error_stats(p.at_quiet_block));
    // The pooled steps are signed, and rises and falls would put their median near 0 even for a
    // jumpy reading. Their sizes are taken first: steps of -3 and +3 cents both count as 3.
    std::vector<double> steps;
    for (double c : p.steps) {
        steps.push_back(std::abs(c));
    }
    std::printf("  block-to-block change median %.3f c, p90 %.3f c (%zu pairs); blocks read at "
                "a harmonic %zu\n",
                percentile(steps, 0.5), percentile(steps, 0.9), steps.size(), p.harmonic_blocks);
    std::printf("  verdict (string, and within +-5 c or low or high) still changing after %.1f s: "
                "%zu of %zu notes\n  (the note's pitch at each block crosses by itself in %zu)\n",
                SETTLED_SECONDS, p.verdict_changing, p.notes, p.reference_verdict_changing);
}

} // namespace

// Exit codes are 0 for a finished run, 1 when notes cannot be rendered and 2 when the usage text
// was printed. The parts run one after another, and threads are used only inside guitars and
// onsets.
int main(int argc, char** argv) {
    GuitarOptions options;
    bool quiet = false;
    int jobs = 4;
    bool onsets_only = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--effects") == 0) {
            options.effects = true;
        } else if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            options.seconds = std::atof(argv[++i]);
        } else if (std::strcmp(argv[i], "--quiet") == 0) {
            quiet = true;
        } else if (std::strcmp(argv[i], "--onsets") == 0) {
            onsets_only = true;
        } else if (std::strcmp(argv[i], "--jobs") == 0 && i + 1 < argc) {
            // At least one thread is needed for the work to be done. atoi gives 0 for text that is
            // not a number, so "--jobs x" runs with one job.
            jobs = std::max(1, std::atoi(argv[++i]));
        } else {
            const bool help = std::strcmp(argv[i], "--help") == 0;
            usage(help ? stdout : stderr);
            return 2;
        }
    }

    // Checked before the sines, which could do without fluidsynth, so that a run that cannot be
    // completed stops before printing any results.
    if (!guitar_render_available()) {
        std::fprintf(stderr, "tonkelo-accuracy: fluidsynth or %s missing\n",
                     gm_soundfont().c_str());
        return 1;
    }
    if (onsets_only) {
        // The exit code is held back until the noise part has run, since that part renders no
        // notes and can be measured even when the onsets failed.
        const int rc = onsets(jobs, quiet);
        noises();
        return rc;
    }
    sines();

    std::printf("\nGuitars, GM programs %d to %d, open strings, %.1f s notes, effects %s:\n",
                GM_GUITAR_FIRST, GM_GUITAR_LAST, options.seconds, options.effects ? "on" : "off");
    PooledErrors pooled;
    if (!guitars(options, jobs, quiet, pooled)) {
        return 1;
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
    print_at_block(pooled);

    // A copy, so --seconds and --effects hold for the noisy set as well and the noise is the one
    // setting that differs. Its errors go into a pool of their own, which keeps the clean figures
    // apart.
    GuitarOptions noisy = options;
    noisy.noise_rms = NOISE_RMS;
    std::printf("\nThe same guitars with white noise at %.0f dBFS, each read until it fades to "
                "the gate\n(%.0f dBFS):\n",
                20.0 * std::log10(NOISE_RMS), 20.0 * std::log10(MIN_RMS));
    PooledErrors noisy_pooled;
    if (!guitars(noisy, jobs, quiet, noisy_pooled)) {
        return 1;
    }
    std::printf("Against each note's sustain pitch, on every block:\n");
    print_stats("detector", error_stats(noisy_pooled.detector_alone));
    print_at_block(noisy_pooled);
    steady_tones();
    if (onsets(jobs, quiet) != 0) {
        return 1;
    }
    noises();
    return 0;
}
