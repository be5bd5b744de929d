/*
 * Measures how far the pitch detector's readings of rendered guitar notes lie from reference
 * pitches, next to a plain autocorrelation reading of the same blocks. For sustained notes,
 * read_guitar_note fills parallel lists with one entry per block, PooledErrors::add turns them
 * into cents and pools them over notes, and error_stats condenses a pool. For note starts,
 * render_onset_note cuts a note at its first sound, onset_readings plays it to a detector at a
 * chosen offset within the blocks, and OnsetStats counts wrong first readings. In the lists of
 * cents, NaN stands for a gross error or a missing reading, so they must be filtered before any
 * sorting or averaging.
 */
#include "accuracy.h"

#include "audio/capture_format.h"
#include "guitar_render.h"
#include "pitch/autocorrelation.h"
#include "pitch/pitch_detector.h"
#include "pitch/tuning.h"
#include "reference_pitch.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <random>

namespace tonkelo::test {

namespace {

// The plain reading this tool compares the detector with, written out on its
// own: the level gate, the trimming of loud edges at 0.2, the descent past
// lag 0 and the largest raw value after it, in direct double sums.
std::optional<std::span<const float>> gated_trimmed(std::span<const float> x) {
    const std::size_t count = x.size();
    // Must come first: with no samples, count - 1 below would wrap round and the mean would divide
    // by 0.
    if (count == 0) {
        return std::nullopt;
    }
    double energy = 0.0;
    for (float v : x) {
        energy += double(v) * v;
    }
    // A single NaN or infinite sample makes the energy non-finite, so such a block is refused
    // along with the quiet ones.
    if (!std::isfinite(energy) || std::sqrt(energy / double(count)) < MIN_RMS) {
        return std::nullopt;
    }
    // These hold if no quiet sample turns up in the half searched. The first search stays below
    // count / 2 and the second above it, so r2 - r1 cannot wrap.
    std::size_t r1 = 0, r2 = count - 1;
    for (std::size_t i = 0; i < count / 2; ++i) {
        if (std::abs(x[i]) < 0.2f) {
            r1 = i;
            break;
        }
    }
    // Starts at 1 because x[count] would lie past the end.
    for (std::size_t i = 1; i < count / 2; ++i) {
        if (std::abs(x[count - i]) < 0.2f) {
            r2 = count - i;
            break;
        }
    }
    if (r2 - r1 < 10) {
        return std::nullopt;
    }
    // The sample at r2 is left out, so even a block that is quiet throughout loses its last one:
    // 1000 samples become 999.
    return x.subspan(r1, r2 - r1);
}

double cross_sum(std::span<const float> y, std::size_t k) { // y[j] * y[j + k]
    double s = 0.0;
    // The sum has fewer terms as k grows and is not scaled up for it, which favours shorter lags
    // slightly. A k at or past the end gives 0.
    for (std::size_t j = 0; j + k < y.size(); ++j) {
        s += double(y[j]) * y[j + k];
    }
    return s;
}

std::optional<std::size_t> peak_lag(std::span<const float> c) {
    // Needs at least one value, or n - 1 wraps; gated_trimmed keeps 10 samples or more. Example:
    // for 9, 5, 2, 4, 7, 3 the descent stops at index 2, the largest value after it is the 7, and
    // the result is lag 4.
    const std::size_t n = c.size();
    std::size_t d = 0;
    while (d < n - 1 && c[d] > c[d + 1]) {
        ++d;
    }
    if (d >= n - 1) {
        return std::nullopt;
    }
    std::size_t m = d;
    for (std::size_t k = d; k < n; ++k) {
        // Strictly greater, so of equal peaks the one at the shortest lag is kept.
        if (c[k] > c[m]) {
            m = k;
        }
    }
    // The caller fits a parabola through the peak and its two neighbours, so a peak at either end
    // is of no use to it.
    if (m == 0 || m >= n - 1) {
        return std::nullopt;
    }
    return m;
}

} // namespace

double autocorrelate_raw_peak(std::span<const float> buf, int sr) {
    // A result of -1 means no reading; cents_errors turns it into NaN.
    const auto kept = gated_trimmed(buf);
    if (!kept || sr <= 0) {
        return -1.0;
    }
    const std::span<const float> y = *kept;
    detail::Autocorrelation c(y.size());
    c.compute(y);
    const auto peak = peak_lag(c.values());
    if (!peak) {
        return -1.0;
    }
    const std::size_t m = *peak;
    // The computed values serve to find the lag; the three sums around it are taken again directly
    // in double, as the fraction of a lag depends on small differences between them.
    const double x1 = cross_sum(y, m - 1);
    const double x2 = cross_sum(y, m);
    const double x3 = cross_sum(y, m + 1);
    // Vertex of the parabola through the three sums. For 6, 8, 7: a = -1.5, b = 0.5, offset = 0.5
    // / 3 = 0.167, so a peak at lag 100 is read as 100.167. Three sums on a straight line have no
    // vertex, and the whole lag stands.
    const double a = (x1 + x3 - 2 * x2) / 2, b = (x3 - x1) / 2;
    const double offset = a != 0.0 ? -b / (2 * a) : 0.0;
    return sr / (double(m) + offset);
}

NoteReadings read_guitar_note(int program, int midi_note, const GuitarOptions& options) {
    MidiNote note;
    note.program = program;
    note.note = midi_note;
    note.seconds = options.seconds;
    RenderOptions render;
    render.reverb = options.effects;
    render.chorus = options.effects;
    // Kept apart from the noisy copy: the detector and the raw peak read samples, while the
    // reference pitches are taken from clean.
    const std::vector<float> clean = render_midi(note, render);
    std::vector<float> samples = clean;
    if (options.noise_rms > 0.0) {
        // Seeded by the note, so a repeated run gets the same noise. Program 25, note 50 gives
        // 3250; with notes below 128 no two pairs share a seed.
        std::mt19937 rng(static_cast<unsigned>(program * 128 + midi_note));
        const std::vector<float> hiss =
            noise(NoiseKind::white, samples.size(), options.noise_rms, rng);
        for (std::size_t i = 0; i < samples.size(); ++i) {
            samples[i] += hiss[i];
        }
    }
    // The sustain ends where the block level falls under a tenth of its peak or
    // under twice the detector's gate, whichever comes first; with noise, at
    // the gate.
    const SampleRange sustain = options.noise_rms > 0.0 ? sustain_range(samples, 0.0, MIN_RMS)
                                                        : sustain_range(samples, 0.1, 2 * MIN_RMS);

    NoteReadings out;
    out.program = program;
    out.midi_note = midi_note;
    const std::span<const float> all(samples);
    const std::span<const float> all_clean(clean);
    const double nominal = midi_note_hz(midi_note);
    out.reference_hz =
        sustain_pitch(all_clean.subspan(sustain.begin, sustain.size()), SAMPLE_RATE, nominal);
    constexpr std::size_t BLOCK = BUFFER_FRAMES;
    constexpr std::size_t WIDE = 16384;
    // The note's first sound: its first sample above -60 dB of full scale.
    constexpr float AUDIBLE = 1e-3f;
    const auto first_sound = static_cast<std::size_t>(
        std::find_if(clean.begin(), clean.end(), [](float v) { return std::abs(v) >= AUDIBLE; }) -
        clean.begin());
    PitchDetector detector(SAMPLE_RATE, BLOCK);
    // Starts at the beginning of the rendering, not of the sustain: the detector is given the
    // attack too, in order, and those readings are thrown away below.
    for (std::size_t b = 0; b + BLOCK <= sustain.end; b += BLOCK) {
        const auto block = all.subspan(b, BLOCK);
        const double reading = detector.detect(block);
        if (b < sustain.begin) {
            continue;
        }
        // From here to the end of the pass each list gets exactly one entry, so that index i means
        // the same block in all of them. PooledErrors::add depends on this.
        out.detector.push_back(reading);
        out.raw_peak.push_back(autocorrelate_raw_peak(block, SAMPLE_RATE));
        const std::size_t centre = b + BLOCK / 2;
        // The comparison avoids unsigned wrap-round. Near the start the window is no longer
        // centred: for centre 5000 it is 0 to 16384. Near the end it is cut short.
        const std::size_t from = centre > WIDE / 2 ? centre - WIDE / 2 : 0;
        const std::size_t to = std::min(from + WIDE, all.size());
        out.wide_hz.push_back(
            sustain_pitch(all_clean.subspan(from, to - from), SAMPLE_RATE, nominal));
        out.local_hz.push_back(local_pitch(all_clean, centre, SAMPLE_RATE, nominal));
        double sum = 0.0;
        for (float v : block) {
            sum += double(v) * v;
        }
        // The floor keeps log10 away from 0; digital silence comes out as -200 dB.
        out.level_dbfs.push_back(10.0 * std::log10(std::max(sum / double(BLOCK), 1e-20)));
        // Converted to double before subtracting, since a block may end before the first sound and
        // then has a negative time.
        out.block_end_seconds.push_back((double(b + BLOCK) - double(first_sound)) / SAMPLE_RATE);
    }
    return out;
}

std::vector<double> cents_errors(std::span<const double> readings, double reference_hz) {
    const std::vector<double> refs(readings.size(), reference_hz);
    return cents_errors(readings, refs);
}

std::vector<double> cents_errors(std::span<const double> readings,
                                 std::span<const double> references) {
    std::vector<double> out;
    out.reserve(readings.size());
    for (std::size_t i = 0; i < readings.size(); ++i) {
        const double r = readings[i];
        // A reading without a matching reference is given -1 and so ends up as NaN.
        const double reference_hz = i < references.size() ? references[i] : -1.0;
        const double c = r > 0.0 && reference_hz > 0.0 ? cents_between(r, reference_hz)
                                                       : std::numeric_limits<double>::quiet_NaN();
        // Anything beyond 50 cents, such as an octave error of 1200, becomes NaN and is counted as
        // gross instead of swamping the averages. NaN fails the comparison and stays NaN.
        out.push_back(std::abs(c) <= 50.0 ? c : std::numeric_limits<double>::quiet_NaN());
    }
    return out;
}

void drop_gross_in_either(std::vector<double>& a, std::vector<double>& b) {
    // Leaves both lists with the same usable blocks, so that neither method looks better for
    // having failed on the hard ones.
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        if (std::isnan(a[i]) || std::isnan(b[i])) {
            a[i] = b[i] = std::numeric_limits<double>::quiet_NaN();
        }
    }
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    // Sorts its own copy. The values must be free of NaN, which has no place in an ordering, and p
    // must lie in 0 to 1.
    std::sort(values.begin(), values.end());
    // Linear between closest ranks.
    const double pos = p * double(values.size() - 1);
    // For 1, 2, 4, 8 and p = 0.5: pos = 1.5, lo = 1, hi = 2, result 2 + 2 * 0.5 = 3. At p = 1, hi
    // is held at the last element.
    const auto lo = static_cast<std::size_t>(std::floor(pos));
    const std::size_t hi = std::min(lo + 1, values.size() - 1);
    return values[lo] + (values[hi] - values[lo]) * (pos - double(lo));
}

Verdict verdict_of(double hz) {
    if (!is_pitch_in_range(hz)) {
        return {};
    }
    const StringChoice choice = closest_string(hz);
    const int cents = cents_from_target(hz, choice.row.freq);
    // The direction is 0 within 5 cents either way, otherwise the sign: -7 gives -1, 6 gives 1.
    return {choice.index, std::abs(cents) <= 5 ? 0 : (cents < 0 ? -1 : 1)};
}

namespace {

// Whether the verdicts of the blocks with a pitch, from SETTLED_SECONDS on,
// are not all the same.
bool verdict_changes_late(std::span<const double> hz, std::span<const double> end_seconds) {
    std::optional<Verdict> seen;
    for (std::size_t i = 0; i < hz.size() && i < end_seconds.size(); ++i) {
        if (end_seconds[i] < SETTLED_SECONDS || !is_pitch_in_range(hz[i])) {
            continue;
        }
        const Verdict v = verdict_of(hz[i]);
        // Comparing with the previous verdict is enough, since the first difference ends the
        // search.
        if (seen && !(*seen == v)) {
            return true;
        }
        seen = v;
    }
    return false;
}

} // namespace

std::pair<std::vector<double>, std::vector<double>> PooledErrors::add(const NoteReadings& r) {
    if (!r.detector.empty()) {
        ++notes;
        verdict_changing += verdict_changes_late(r.detector, r.block_end_seconds);
        reference_verdict_changing += verdict_changes_late(r.local_hz, r.block_end_seconds);
    }
    auto sm = cents_errors(r.detector, r.reference_hz);
    auto su = cents_errors(r.raw_peak, r.reference_hz);
    // Has to precede the drop: this pool keeps the detector's readings even where the raw peak
    // failed.
    detector_alone.insert(detector_alone.end(), sm.begin(), sm.end());
    drop_gross_in_either(sm, su);
    sustain_detector.insert(sustain_detector.end(), sm.begin(), sm.end());
    sustain_raw_peak.insert(sustain_raw_peak.end(), su.begin(), su.end());
    // The same comparison against a reference for each block's surroundings, so that a drift of
    // the note's pitch during its sustain weighs less.
    auto lm = cents_errors(r.detector, r.wide_hz);
    auto lu = cents_errors(r.raw_peak, r.wide_hz);
    drop_gross_in_either(lm, lu);
    local_detector.insert(local_detector.end(), lm.begin(), lm.end());
    local_raw_peak.insert(local_raw_peak.end(), lu.begin(), lu.end());
    const auto at = cents_errors(r.detector, r.local_hz);
    for (std::size_t i = 0; i < at.size(); ++i) {
        // Blocks whose own reference could not be had are left out.
        if (r.local_hz[i] <= 0.0) {
            continue;
        }
        at_block.push_back(at[i]);
        if (r.level_dbfs[i] < QUIET_DBFS) {
            at_quiet_block.push_back(at[i]);
        }
    }
    for (std::size_t i = 0; i < r.detector.size(); ++i) {
        const double v = r.detector[i];
        if (!is_pitch_in_range(v) || r.reference_hz <= 0.0) {
            continue;
        }
        // Detects readings of a harmonic instead of the fundamental. 220.5 against 110 gives ratio
        // 2.0045, h = 2 and about 4 cents between them, so it counts. The test of h comes first
        // and keeps an h of 0 out of cents_between.
        const double ratio = v / r.reference_hz;
        const double h = std::round(ratio);
        harmonic_blocks += h >= 2.0 && h <= 8.0 && std::abs(cents_between(ratio, h)) < 50.0;
        // Steps join direct neighbours; a block without a pitch breaks the chain and is not
        // bridged.
        if (i > 0 && is_pitch_in_range(r.detector[i - 1])) {
            steps.push_back(cents_between(v, r.detector[i - 1]));
        }
    }
    return {std::move(sm), std::move(su)};
}

ErrorStats error_stats(std::span<const double> cents) {
    ErrorStats s;
    std::vector<double> mag;
    double sum = 0.0;
    std::size_t over = 0;
    for (double c : cents) {
        // Gross blocks count here but in none of the figures below. For 3, -6, NaN: blocks 3,
        // gross 1, median 4.5, mean -1.5, over_5 0.5. The mean keeps the sign to show a bias. If
        // no block is usable, the figures keep their initial values.
        ++s.blocks;
        if (std::isnan(c)) {
            ++s.gross;
            continue;
        }
        mag.push_back(std::abs(c));
        sum += c;
        over += std::abs(c) > 5.0;
    }
    if (!mag.empty()) {
        s.median = percentile(mag, 0.5);
        s.p90 = percentile(mag, 0.9);
        s.worst = *std::max_element(mag.begin(), mag.end());
        s.mean = sum / double(mag.size());
        s.over_5 = double(over) / double(mag.size());
    }
    return s;
}

OnsetNote render_onset_note(int program, int midi_note, double bend_cents, bool effects) {
    MidiNote midi;
    midi.program = program;
    midi.note = midi_note;
    midi.bend_cents = bend_cents;
    midi.seconds = 1.5;
    RenderOptions render;
    render.reverb = effects;
    render.chorus = effects;
    const std::vector<float> samples = render_midi(midi, render);

    OnsetNote out;
    out.program = program;
    out.midi_note = midi_note;
    out.bend_cents = bend_cents;
    out.effects = effects;
    const std::span<const float> all(samples);
    const SampleRange sustain = sustain_range(all, 0.1, 2 * MIN_RMS);
    // Measured on the untrimmed rendering, which the sustain's indices refer to. The bend goes
    // into the expected pitch as well.
    out.reference_hz = sustain_pitch(all.subspan(sustain.begin, sustain.size()), SAMPLE_RATE,
                                     midi_note_hz(midi_note, bend_cents));
    // The note starts at its first sample above -60 dB of full scale; what
    // the synthesiser renders before it is silence or next to it.
    constexpr float AUDIBLE = 1e-3f;
    const auto first = std::find_if(samples.begin(), samples.end(),
                                    [](float v) { return std::abs(v) >= AUDIBLE; });
    out.samples.assign(first, samples.end());
    return out;
}

std::vector<float> noise(NoiseKind kind, std::size_t count, double rms, std::mt19937& rng) {
    // Pink: Paul Kellet's filter, within 0.05 dB of -3 dB an octave over the
    // audio band. Brown: white noise summed with a slight leak.
    std::normal_distribution<double> white(0.0, 1.0);
    std::vector<float> x(count);
    double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0, walk = 0;
    for (auto& v : x) {
        const double w = white(rng);
        if (kind == NoiseKind::white) {
            v = static_cast<float>(w);
        } else if (kind == NoiseKind::pink) {
            b0 = 0.99886 * b0 + w * 0.0555179;
            b1 = 0.99332 * b1 + w * 0.0750759;
            b2 = 0.96900 * b2 + w * 0.1538520;
            b3 = 0.86650 * b3 + w * 0.3104856;
            b4 = 0.55000 * b4 + w * 0.5329522;
            b5 = -0.7616 * b5 - w * 0.0168980;
            v = static_cast<float>(b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362);
            // Updated after the sum on purpose: b6 contributes the previous white sample, not the
            // present one.
            b6 = w * 0.115926;
        } else {
            // Without the leak the walk would wander without limit; with it the spread settles at
            // about 16 times that of the white input.
            walk = 0.998 * walk + w;
            v = static_cast<float>(walk);
        }
    }
    double sum = 0.0;
    for (float v : x) {
        sum += double(v) * v;
    }
    // Scaled by the level actually drawn, so the result has the requested RMS except where the
    // clamp cuts peaks. Empty or all-zero noise gets gain 0 instead of a division by 0.
    const double gain = count > 0 && sum > 0.0 ? rms / std::sqrt(sum / double(count)) : 0.0;
    for (auto& v : x) {
        v = std::clamp(static_cast<float>(v * gain), -1.0f, 1.0f);
    }
    return x;
}

std::vector<double> onset_readings(const OnsetNote& note, std::size_t offset,
                                   PitchDetector& detector) {
    constexpr std::size_t BLOCK = BUFFER_FRAMES;
    const auto span_samples = static_cast<std::size_t>(ONSET_SECONDS * SAMPLE_RATE);
    std::vector<double> out;
    std::vector<float> block(BLOCK);
    // Block b holds the note's samples b * BLOCK - offset onwards.
    for (std::size_t b = 0; b * BLOCK < offset + span_samples; ++b) {
        for (std::size_t i = 0; i < BLOCK; ++i) {
            const std::size_t at = b * BLOCK + i;
            // Zeros stand before the note and after its end. Testing at >= offset first keeps the
            // subtraction from wrapping.
            block[i] = at >= offset && at - offset < note.samples.size() ? note.samples[at - offset]
                                                                         : 0.0f;
        }
        // The detector belongs to the caller and is not reset here, so anything it remembers from
        // earlier blocks carries over into this start.
        out.push_back(detector.detect(block));
    }
    return out;
}

double OnsetStats::mean_first_seconds() const {
    // Starts without a reading have no first time and are left out of the mean.
    const std::size_t read = starts - never_read;
    return read > 0 ? first_seconds_sum / double(read) : 0.0;
}

bool OnsetStats::add_start(const OnsetNote& note, std::size_t offset,
                           std::span<const double> values) {
    ++starts;
    bool first_seen = false, first_wrong = false;
    for (std::size_t b = 0; b < values.size(); ++b) {
        const double r = values[b];
        if (!is_pitch_in_range(r)) {
            continue;
        }
        const double c = cents_between(r, note.reference_hz);
        const bool wrong = std::abs(c) > WRONG_CENTS;
        ++readings;
        wrong_readings += wrong;
        // Counts readings an octave too low or lower still, with the same tolerance as above.
        octave_low += c <= -1200.0 + WRONG_CENTS;
        if (!first_seen) {
            first_seen = true;
            first_wrong = wrong;
            // Time from the note's start to the end of the block. With blocks of 2048, b = 2 and
            // offset 1000 it is 5144 samples. The subtraction is unsigned, so offset must not
            // exceed the block's end.
            const double t =
                double((b + 1) * BUFFER_FRAMES - offset) / static_cast<double>(SAMPLE_RATE);
            first_seconds_sum += t;
            first_seconds_worst = std::max(first_seconds_worst, t);
        }
    }
    // A start that was never read does not count as wrong, as first_wrong is still false.
    never_read += !first_seen;
    wrong_first += first_wrong;
    return first_wrong;
}

void OnsetStats::merge(const OnsetStats& o) {
    starts += o.starts;
    wrong_first += o.wrong_first;
    never_read += o.never_read;
    // add_start leaves this and notes_wrong_first alone; its return value lets the caller count
    // notes.
    notes += o.notes;
    notes_wrong_first += o.notes_wrong_first;
    readings += o.readings;
    wrong_readings += o.wrong_readings;
    octave_low += o.octave_low;
    // The sum is stored, not the mean, so that merged statistics weigh each start equally.
    first_seconds_sum += o.first_seconds_sum;
    first_seconds_worst = std::max(first_seconds_worst, o.first_seconds_worst);
}

} // namespace tonkelo::test
