#include "pitch/period_refinement.h"

#include "pitch/sample_sums.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tonkelo::detail {

namespace {

// The power of white noise in a bin is spread exponentially: its median is
// ln 2 of its mean.
constexpr double MEDIAN_TO_MEAN = 1.0 / std::numbers::ln2;
// Bins at less than this many times the floor's mean are taken for noise.
constexpr double FLOOR_MULTIPLE = 7.0;
// Where the floor holds less of the power than this, it is the skirts of the
// partials (the block's edges spread them), which the period needs.
constexpr double WHITE_SHARE = 1e-3;

} // namespace

// The floor is the median of about this many bins spread over the spectrum.
constexpr std::size_t FLOOR_SAMPLE = 512;

PeriodRefinement::PeriodRefinement(std::size_t longest_bins)
    : _scratch(longest_bins)
    , _bins(longest_bins)
    , _weights(longest_bins) {}

bool PeriodRefinement::take(std::span<const float> power, std::size_t points) {
    _power = {};
    _noise_share = 0.0;
    if (power.size() < 3 || power.size() > _scratch.size() || points < 2 * (power.size() - 1)) {
        return false;
    }
    const std::size_t stride = std::max<std::size_t>(1, power.size() / FLOOR_SAMPLE);
    std::size_t sampled = 0;
    for (std::size_t b = 0; b < power.size(); b += stride) {
        _scratch[sampled++] = power[b];
    }
    const auto middle = _scratch.begin() + static_cast<std::ptrdiff_t>(sampled / 2);
    std::nth_element(_scratch.begin(), middle,
                     _scratch.begin() + static_cast<std::ptrdiff_t>(sampled));
    const double floor = double(*middle) * MEDIAN_TO_MEAN;
    // Every bin but the two ends stands for two of the transform; single
    // precision does for a share.
    const double total =
        2.0 * double(sum_single(power)) - double(power.front()) - double(power.back());
    if (!(total > 0.0)) {
        return false;
    }
    _power = power;
    _points = points;
    _total = total;
    _noise_share = std::min(1.0, floor * double(points) / total);
    _threshold = _noise_share > WHITE_SHARE ? FLOOR_MULTIPLE * floor : 0.0;
    // What is left of the bins above the threshold, the ends counted once.
    _count = 0;
    if (_threshold > 0.0) {
        const auto threshold = static_cast<float>(_threshold);
        for (std::size_t b = 0; b < power.size(); ++b) {
            if (power[b] > threshold) {
                const double p = double(power[b]) - _threshold;
                _bins[_count] = static_cast<double>(b);
                _weights[_count] = b == 0 || b + 1 == power.size() ? p : 2.0 * p;
                ++_count;
            }
        }
    }
    return true;
}

double PeriodRefinement::share_below(double hz, int sr) const {
    if (_power.empty() || sr <= 0) {
        return 0.0;
    }
    const double bins = hz * double(_points) / double(sr);
    double below = 0.0;
    for (std::size_t b = 0; b < _power.size() && double(b) < bins; ++b) {
        below += b == 0 ? double(_power[b]) : 2.0 * double(_power[b]);
    }
    return below / _total;
}

double PeriodRefinement::value(std::size_t lag) const {
    const double step = 2.0 * std::numbers::pi / double(_points) * double(lag);
    const double turn_cos = std::cos(step), turn_sin = std::sin(step);
    // The bins left come in runs; along a run each phase is the one before
    // turned by one step.
    double c = 0.0, re = 1.0, im = 0.0, last = -2.0;
    for (std::size_t i = 0; i < _count; ++i) {
        const double bin = _bins[i];
        if (bin == last + 1.0) {
            const double r = re * turn_cos - im * turn_sin;
            im = re * turn_sin + im * turn_cos;
            re = r;
        } else {
            re = std::cos(step * bin);
            im = std::sin(step * bin);
        }
        last = bin;
        c += _weights[i] * re;
    }
    return c;
}

} // namespace tonkelo::detail
