#pragma once

// Measures the detector against references: sines of known frequency and
// guitar notes rendered with fluidsynth, each note's pitch taken over its
// whole sustain. Alongside the detector it runs the reading that interpolates
// the peak of the raw autocorrelation, to show what the normalised refinement
// gains.

#include "pitch/pitch_detector.h"

#include <cstddef>
#include <random>
#include <span>
#include <utility>
#include <vector>

namespace tonkelo::test {

// Like autocorrelate, but the parabola goes through the raw autocorrelation at
// the peak lag and its neighbours. Kept only for comparison: the raw values
// fall with the lag, which pulls every reading sharp.
double autocorrelate_raw_peak(std::span<const float> buf, int sr);

struct NoteReadings {
    int program = 0;
    int midi_note = 0;
    double reference_hz = -1.0; // over the whole sustain; -1.0 when not measurable
    // One detector reading the note's blocks in turn from its start, one value
    // per block of the sustain.
    std::vector<double> detector;
    std::vector<double> raw_peak; // autocorrelate_raw_peak, same blocks
    // Pitch of the 16384 samples around each block, which follows the glide of
    // a plucked string slowly.
    std::vector<double> wide_hz;
    // The note's pitch at each block (local_pitch of the clean note), which
    // follows it closely.
    std::vector<double> local_hz;
    std::vector<double> level_dbfs; // RMS of each block as read, noise included
    // From the note's first sound to the end of each block.
    std::vector<double> block_end_seconds;
};

// What the tuner's badge shows for a reading: the string it is nearest to,
// and in tune (within +-5 cents of it), low or high.
struct Verdict {
    int string = -1; // row of STANDARD_TUNING; -1 for no pitch
    int side = 0;    // 0 in tune, -1 low, +1 high
    bool operator==(const Verdict&) const = default;
};
Verdict verdict_of(double hz);

// The verdicts still changing after this long from a note's first sound.
inline constexpr double SETTLED_SECONDS = 0.5;

struct GuitarOptions {
    double seconds = 3.0;
    bool effects = false; // fluidsynth's reverb and chorus
    // White noise added to the note (RMS, full scale); with it the sustain
    // runs on until the block level falls to the detector's gate.
    double noise_rms = 0.0;
};

// Renders one note and reads every capture block of its sustain.
NoteReadings read_guitar_note(int program, int midi_note, const GuitarOptions& options = {});

struct ErrorStats {
    std::size_t blocks = 0; // blocks compared
    std::size_t gross = 0;  // of them, no pitch or more than 50 cents off (octave slips)
    double median = 0.0;    // of |cents| over the others
    double p90 = 0.0;
    double worst = 0.0;
    double mean = 0.0;   // signed
    double over_5 = 0.0; // share more than 5 cents off
};

// Cents of each reading from the reference; no pitch and errors beyond 50
// cents (octave slips) come out as NaN.
std::vector<double> cents_errors(std::span<const double> readings, double reference_hz);
// The same with a reference for each reading.
std::vector<double> cents_errors(std::span<const double> readings,
                                 std::span<const double> references);

// Marks a block gross in both lists when it is gross in either, so that two
// forms are compared on the same blocks.
void drop_gross_in_either(std::vector<double>& a, std::vector<double>& b);

// Both forms' errors pooled over many notes, each note compared on the blocks
// that neither form read grossly wrong.
struct PooledErrors {
    std::vector<double> sustain_detector, sustain_raw_peak; // against each note's sustain pitch
    std::vector<double> local_detector, local_raw_peak;     // against the 16384 around each block
    // The detector against the note's pitch at each block, on every block and
    // on those below QUIET_DBFS; gross ones (NaN) are its own only.
    std::vector<double> at_block, at_quiet_block;
    // Change of the reading from one block to the next in cents, where both
    // read a pitch.
    std::vector<double> steps;
    std::size_t harmonic_blocks = 0; // read near a harmonic (2 to 8) of the note
    // Notes, and of them those whose verdict changes between blocks read from
    // SETTLED_SECONDS on: the detector's, and that of the note's pitch at each
    // block (a note near the edge of +-5 cents may cross it by itself).
    std::size_t notes = 0, verdict_changing = 0, reference_verdict_changing = 0;
    // The detector's errors against the sustain pitch on every block, its own
    // gross ones included (octave slips and blocks without a pitch).
    std::vector<double> detector_alone;

    // Adds one note; gives back its errors against the sustain pitch
    // (detector, raw peak), for a report per note.
    std::pair<std::vector<double>, std::vector<double>> add(const NoteReadings& r);
};

inline constexpr double QUIET_DBFS = -30.0;

// Statistics of errors in cents; NaN entries count as gross.
ErrorStats error_stats(std::span<const double> cents);

double percentile(std::vector<double> values, double p);

enum class NoiseKind { white, pink, brown };
// `count` samples of noise at RMS `rms` (clipped to full scale).
std::vector<float> noise(NoiseKind kind, std::size_t count, double rms, std::mt19937& rng);

// --- The first readings after a pluck ---------------------------------------

// A reading further than this from the note's pitch is a wrong note.
inline constexpr double WRONG_CENTS = 50.0;

// The span after the start of a note whose readings count as its onset.
inline constexpr double ONSET_SECONDS = 0.3;
// Start offsets of a note inside the first block it sounds in, evenly spaced.
inline constexpr int ONSET_OFFSETS = 16;

// What the readings of a note started at each offset are judged against.
struct OnsetNote {
    int program = 0;
    int midi_note = 0;
    double bend_cents = 0.0;
    bool effects = false;
    double reference_hz = -1.0; // over the note's sustain; -1.0 when not measurable
    // Samples from the note's first sound on.
    std::vector<float> samples;
};

// Renders one note and measures its pitch over its sustain.
OnsetNote render_onset_note(int program, int midi_note, double bend_cents, bool effects);

// The detector's reading of every capture block that begins within
// ONSET_SECONDS of the note's start, with the note started `offset` samples
// into the first block (silence before it). -1.0 for a block without a pitch.
std::vector<double> onset_readings(const OnsetNote& note, std::size_t offset,
                                   PitchDetector& detector);

struct OnsetStats {
    std::size_t starts = 0;            // notes times offsets
    std::size_t wrong_first = 0;       // starts whose first pitch is more than 50 cents off
    std::size_t never_read = 0;        // starts without a pitch in ONSET_SECONDS
    std::size_t notes = 0;             // notes (each at every offset)
    std::size_t notes_wrong_first = 0; // notes with a wrong first pitch at any offset
    std::size_t readings = 0;          // pitches (50 to 1500 Hz) within ONSET_SECONDS
    std::size_t wrong_readings = 0;    // of them, more than 50 cents off
    std::size_t octave_low = 0;        // of them, an octave or more low
    double first_seconds_sum = 0.0;    // time from the start to the end of the first
    double first_seconds_worst = 0.0;  // pitched block, over the starts read
    double mean_first_seconds() const;

    // Adds one start; true when its first pitch is wrong.
    bool add_start(const OnsetNote& note, std::size_t offset, std::span<const double> readings);
    void merge(const OnsetStats& other);
};

} // namespace tonkelo::test
