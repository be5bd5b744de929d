/*
 * Measures pitch by correlating a signal with itself over a range of lags, as a yardstick for
 * tests. The calls nest: local_pitch lays short windows around an instant and hands each to
 * sustain_pitch, which evens out the level and hands the result to reference_pitch, where the
 * search takes place. sustain_range stands apart: a caller uses it first to cut the attack and the
 * faded end off a note. Nothing is kept between calls, and a pitch that cannot be found comes back
 * as -1.0.
 */
#include "reference_pitch.h"

#include "audio/capture_format.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tonkelo::test {

namespace {

// RMS of each whole window of `size` samples, in order; a trailing part is left out.
std::vector<double> window_rms(std::span<const float> samples, std::size_t size) {
    std::vector<double> rms(samples.size() / size);
    for (std::size_t w = 0; w < rms.size(); ++w) {
        double sum = 0.0;
        for (std::size_t i = 0; i < size; ++i) {
            const double x = samples[w * size + i];
            sum += x * x;
        }
        rms[w] = std::sqrt(sum / double(size));
    }
    return rms;
}

} // namespace

SampleRange sustain_range(std::span<const float> samples, double floor_ratio, double min_rms) {
    constexpr std::size_t BLOCK = BUFFER_FRAMES;
    const std::vector<double> rms = window_rms(samples, BLOCK);
    const std::size_t blocks = rms.size();
    if (blocks == 0) {
        return {};
    }
    const auto peak =
        static_cast<std::size_t>(std::max_element(rms.begin(), rms.end()) - rms.begin());
    const double floor = std::max(rms[peak] * floor_ratio, min_rms);
    std::size_t last = peak + 1;
    // Stops at the first block under the floor, so a later swell is left out. When the peak is the
    // last block, last stays at peak + 1 and the range is empty.
    while (last < blocks && rms[last] >= floor) {
        ++last;
    }
    const std::size_t first = std::min(peak + 1, last);
    return {first * BLOCK, last * BLOCK};
}

double reference_pitch(std::span<const float> samples, int rate, double expected_hz,
                       double search_cents) {
    if (expected_hz <= 0.0 || rate <= 0) {
        return -1.0;
    }
    const double period = rate / expected_hz;
    const double spread = std::exp2(search_cents / 1200.0);
    // One spare lag on each side, as a peak on the border is refused below. At 44100 Hz and 110 Hz
    // the period is 400.9, and 100 cents either way give lags 377 to 426.
    const auto lo = static_cast<std::size_t>(std::max(1.0, std::floor(period / spread) - 1.0));
    const auto hi = static_cast<std::size_t>(std::ceil(period * spread) + 1.0);
    if (samples.size() < 4 * hi) {
        return -1.0;
    }
    // The same number of terms at every lag keeps the values comparable.
    const std::size_t terms = samples.size() - hi;
    std::vector<double> n(hi + 1, 0.0);
    for (std::size_t k = lo; k <= hi; ++k) {
        double cross = 0.0, energy = 0.0;
        for (std::size_t j = 0; j < terms; ++j) {
            const double a = samples[j], b = samples[j + k];
            cross += a * b;
            energy += a * a + b * b;
        }
        // As 2ab is at most a^2 + b^2, this cannot exceed 1, which a perfect repeat reaches.
        // Silence gives 0 instead of a division by zero.
        n[k] = energy > 0.0 ? 2.0 * cross / energy : 0.0;
    }
    std::size_t best = lo;
    for (std::size_t k = lo + 1; k <= hi; ++k) {
        if (n[k] > n[best]) {
            best = k;
        }
    }
    if (best == lo || best == hi || n[best] < 0.5) {
        return -1.0;
    }
    // Parabola through the peak and its neighbours, with its vertex at -b / 2a. Values 0.90, 1.00,
    // 0.96 give a = -0.07, b = 0.03 and an offset of 0.21 lags.
    const double a = (n[best - 1] + n[best + 1] - 2.0 * n[best]) / 2.0;
    const double b = (n[best + 1] - n[best - 1]) / 2.0;
    const double offset = a != 0.0 ? -b / (2.0 * a) : 0.0;
    return rate / (double(best) + offset);
}

double sustain_pitch(std::span<const float> samples, int rate, double expected_hz,
                     double search_cents) {
    constexpr std::size_t HOP = 1024;
    const std::size_t hops = samples.size() / HOP;
    if (hops < 2) {
        return -1.0;
    }
    const std::vector<double> level = window_rms(samples, HOP);
    // Envelope between hop centres, linearly.
    std::vector<float> flat(hops * HOP);
    for (std::size_t i = 0; i < flat.size(); ++i) {
        // Each RMS value stands at the centre of its hop: sample 512 is at position 0, and sample
        // 1024 at 0.5, halfway between the first two levels. The clamp holds the level flat over
        // the outer half hops.
        const double pos = (double(i) - HOP / 2.0) / HOP;
        const double clamped = std::clamp(pos, 0.0, double(hops - 1));
        const auto lo = static_cast<std::size_t>(clamped);
        const std::size_t hi = std::min(lo + 1, hops - 1);
        const double env = level[lo] + (level[hi] - level[lo]) * (clamped - double(lo));
        flat[i] = env > 0.0 ? static_cast<float>(samples[i] / env) : 0.0f;
    }
    return reference_pitch(flat, rate, expected_hz, search_cents);
}

double local_pitch(std::span<const float> samples, std::size_t centre, int rate, double expected_hz,
                   std::size_t reach, double search_cents) {
    if (expected_hz <= 0.0 || rate <= 0) {
        return -1.0;
    }
    // reference_pitch needs four of its longest lag, and sustain_pitch keeps
    // whole steps of its envelope.
    constexpr std::size_t STEP = 1024;
    // The 2 covers the rounding up and the spare lag that reference_pitch adds to its longest lag.
    const double longest = rate / expected_hz * std::exp2(search_cents / 1200.0) + 2.0;
    const std::size_t window =
        std::max<std::size_t>(2, static_cast<std::size_t>(std::ceil(4.0 * longest / STEP))) * STEP;
    if (reach <= window) {
        return -1.0;
    }
    const std::size_t span = reach - window;
    // A quarter of the span makes five windows: with the default reach and a 2048-sample window,
    // their centres lie 1024 apart.
    const std::size_t hop = std::max<std::size_t>(span / 4, 1);
    if (centre < span / 2 + window / 2 || centre + span / 2 + window / 2 > samples.size()) {
        return -1.0;
    }
    // Least squares of log-period against time: a + b t + c t^2, t in hops.
    std::vector<double> ts, vs;
    for (std::size_t at = centre - span / 2; at <= centre + span / 2; at += hop) {
        const double hz = sustain_pitch(samples.subspan(at - window / 2, window), rate, expected_hz,
                                        search_cents);
        // One failed window drops the whole reading, since a gap would upset the symmetry in time
        // that the fit relies on.
        if (hz <= 0.0) {
            return -1.0;
        }
        ts.push_back((double(at) - double(centre)) / double(hop));
        vs.push_back(std::log(hz));
    }
    if (ts.size() < 3) {
        return std::exp(vs.empty() ? 0.0 : vs[0]);
    }
    // Normal equations of the parabola; t is symmetric about 0, so the odd
    // sums vanish and the constant follows from the even ones.
    double s0 = 0, s2 = 0, s4 = 0, v0 = 0, v2 = 0;
    for (std::size_t i = 0; i < ts.size(); ++i) {
        const double t2 = ts[i] * ts[i];
        s0 += 1;
        s2 += t2;
        s4 += t2 * t2;
        v0 += vs[i];
        v2 += vs[i] * t2;
    }
    // For t = -2 to 2 the sums are 5, 10 and 34 and det is 70, so the windows weigh -6, 24, 34, 24
    // and -6 seventieths.
    const double det = s0 * s4 - s2 * s2;
    const double a = det != 0.0 ? (v0 * s4 - v2 * s2) / det : v0 / s0;
    return std::exp(a);
}

double cents_between(double hz, double reference) {
    return 1200.0 * std::log2(hz / reference);
}

} // namespace tonkelo::test
