#include "pitch/autocorrelation.h"

#include "pitch/sample_sums.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <fftw3.h>
#include <mutex>

namespace tonkelo::detail {

namespace {

// Transforms of up to 2^30 points.
constexpr std::size_t MAX_POINTS = std::size_t{1} << 30;

// Estimated plans: a 4096-point pair is planned in well under a millisecond,
// where measuring takes far longer to save some 2 us a block (of 46,400), and
// the same plan, so the same rounding, comes out every run.
constexpr unsigned PLANNING = FFTW_ESTIMATE;

// FFTW's planner is not thread-safe (making and destroying plans), while
// running finished plans is.
std::mutex planner_mutex;

} // namespace

Autocorrelation::Autocorrelation(std::size_t longest, std::size_t lags) {
    if (longest == 0 || longest > MAX_POINTS / 2) {
        return;
    }
    // With at least as many zeros of padding as lags kept, none of them wraps
    // around in the circular autocorrelation.
    const std::size_t points =
        std::bit_ceil(longest + (lags == 0 ? longest : std::min(lags, longest)));
    // FFTW's own allocator gives the alignment its plans are made for.
    _real = fftwf_alloc_real(points);
    _spectrum = reinterpret_cast<float*>(fftwf_alloc_complex(points / 2 + 1));
    _power = fftwf_alloc_real(points / 2 + 1);
    if (_real == nullptr || _spectrum == nullptr || _power == nullptr) {
        return;
    }
    auto* const spectrum = reinterpret_cast<fftwf_complex*>(_spectrum);
    const int m = static_cast<int>(points);
    {
        const std::lock_guard lock(planner_mutex);
        _forward = fftwf_plan_dft_r2c_1d(m, _real, spectrum, PLANNING);
        _backward = fftwf_plan_dft_c2r_1d(m, spectrum, _real, PLANNING);
    }
    if (_forward != nullptr && _backward != nullptr) {
        _longest = longest;
        _points = points;
    }
}

Autocorrelation::~Autocorrelation() {
    {
        const std::lock_guard lock(planner_mutex);
        if (_forward != nullptr) {
            fftwf_destroy_plan(_forward);
        }
        if (_backward != nullptr) {
            fftwf_destroy_plan(_backward);
        }
    }
    fftwf_free(_real);
    fftwf_free(_spectrum);
    fftwf_free(_power);
}

bool Autocorrelation::compute(std::span<const float> y, double energy) {
    if (!_transform(y, energy)) {
        return false;
    }
    const std::size_t n = _size;
    if (_power_size == 0) {
        std::fill(_real, _real + n, 0.0f);
        return true;
    }
    for (std::size_t k = 0; k < _power_size; ++k) {
        _spectrum[2 * k] = _power[k];
        _spectrum[2 * k + 1] = 0.0f;
    }
    fftwf_execute(_backward);
    return true;
}

bool Autocorrelation::compute_spectrum(std::span<const float> y, double energy) {
    const bool done = _transform(y, energy);
    _size = 0;
    return done;
}

bool Autocorrelation::_transform(std::span<const float> y, double energy) {
    _size = 0;
    _power_size = 0;
    const std::size_t n = y.size();
    if (n == 0 || n > _longest) {
        return false;
    }
    if (energy < 0.0) {
        energy = sum_of_squares(y);
    }
    _size = n;
    _scale = 1.0;
    if (!(energy > 0.0)) {
        return true;
    }
    // Bring the root of the energy near 1, by a power of two so that the
    // scaling itself is exact.
    int exponent = 0;
    std::frexp(std::sqrt(energy), &exponent);
    exponent = std::clamp(exponent, -125, 125);
    const float up = std::ldexp(1.0f, -exponent);
    std::transform(y.begin(), y.end(), _real, [up](float v) { return v * up; });
    std::fill(_real + n, _real + _points, 0.0f);

    // The power spectrum is the transform of the circular autocorrelation.
    // 1 / points undoes FFTW's unnormalised round trip.
    fftwf_execute(_forward);
    const float norm = 1.0f / static_cast<float>(_points);
    _power_size = _points / 2 + 1;
    for (std::size_t k = 0; k < _power_size; ++k) {
        const float re = _spectrum[2 * k], im = _spectrum[2 * k + 1];
        _power[k] = (re * re + im * im) * norm;
    }
    _scale = std::ldexp(1.0, 2 * exponent);
    return true;
}

} // namespace tonkelo::detail
