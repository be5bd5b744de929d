#include "accuracy.h"

#include "audio/capture_format.h"
#include "detector_model.h"
#include "guitar_render.h"
#include "pitch/autocorrelation.h"
#include "pitch/pitch_detector.h"
#include "reference_pitch.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tonkelo::test {

double autocorrelate_raw_peak(std::span<const float> buf, int sr) {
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
    const double x1 = cross_sum(y, m - 1);
    const double x2 = cross_sum(y, m);
    const double x3 = cross_sum(y, m + 1);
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
    const std::vector<float> samples = render_midi(note, render);
    // The sustain ends where the block level falls under a tenth of its peak or
    // under twice the detector's gate, whichever comes first.
    const SampleRange sustain = sustain_range(samples, 0.1, 2 * MIN_RMS);

    NoteReadings out;
    out.program = program;
    out.midi_note = midi_note;
    const std::span<const float> all(samples);
    out.reference_hz = sustain_pitch(all.subspan(sustain.begin, sustain.size()), SAMPLE_RATE,
                                     midi_note_hz(midi_note));
    constexpr std::size_t BLOCK = BUFFER_FRAMES;
    constexpr std::size_t LOCAL = 16384;
    for (std::size_t b = sustain.begin; b + BLOCK <= sustain.end; b += BLOCK) {
        const auto block = all.subspan(b, BLOCK);
        out.detector.push_back(autocorrelate(block, SAMPLE_RATE));
        out.raw_peak.push_back(autocorrelate_raw_peak(block, SAMPLE_RATE));
        const std::size_t centre = b + BLOCK / 2;
        const std::size_t from = centre > LOCAL / 2 ? centre - LOCAL / 2 : 0;
        const std::size_t to = std::min(from + LOCAL, all.size());
        out.local_hz.push_back(
            sustain_pitch(all.subspan(from, to - from), SAMPLE_RATE, midi_note_hz(midi_note)));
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
        const double reference_hz = i < references.size() ? references[i] : -1.0;
        const double c = r > 0.0 && reference_hz > 0.0 ? cents_between(r, reference_hz)
                                                       : std::numeric_limits<double>::quiet_NaN();
        out.push_back(std::abs(c) <= 50.0 ? c : std::numeric_limits<double>::quiet_NaN());
    }
    return out;
}

void drop_gross_in_either(std::vector<double>& a, std::vector<double>& b) {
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
    std::sort(values.begin(), values.end());
    // Linear between closest ranks.
    const double pos = p * double(values.size() - 1);
    const auto lo = static_cast<std::size_t>(std::floor(pos));
    const std::size_t hi = std::min(lo + 1, values.size() - 1);
    return values[lo] + (values[hi] - values[lo]) * (pos - double(lo));
}

std::pair<std::vector<double>, std::vector<double>> PooledErrors::add(const NoteReadings& r) {
    auto sm = cents_errors(r.detector, r.reference_hz);
    auto su = cents_errors(r.raw_peak, r.reference_hz);
    detector_alone.insert(detector_alone.end(), sm.begin(), sm.end());
    drop_gross_in_either(sm, su);
    sustain_detector.insert(sustain_detector.end(), sm.begin(), sm.end());
    sustain_raw_peak.insert(sustain_raw_peak.end(), su.begin(), su.end());
    auto lm = cents_errors(r.detector, r.local_hz);
    auto lu = cents_errors(r.raw_peak, r.local_hz);
    drop_gross_in_either(lm, lu);
    local_detector.insert(local_detector.end(), lm.begin(), lm.end());
    local_raw_peak.insert(local_raw_peak.end(), lu.begin(), lu.end());
    return {std::move(sm), std::move(su)};
}

ErrorStats error_stats(std::span<const double> cents) {
    ErrorStats s;
    std::vector<double> mag;
    double sum = 0.0;
    std::size_t over = 0;
    for (double c : cents) {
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

} // namespace tonkelo::test
