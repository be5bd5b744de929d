#include "pitch/autocorrelation.h"

#include "pitch/detector_workspace.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <fftw3.h>
#include <iterator>
#include <mutex>

namespace tonkelo::detail {

namespace {

constexpr int MAX_LOG2 = 30; // transforms of up to 2^30 points

// Estimated plans: every length a block of 2048 can be trimmed to is planned
// in about 10 ms, where measuring takes over a second to save some 2 us a
// block (of 46,400), and the same plan, so the same rounding, comes out every
// run.
constexpr unsigned PLANNING = FFTW_ESTIMATE;

struct Plans {
    fftwf_plan forward = nullptr;  // real samples to half spectrum
    fftwf_plan backward = nullptr; // and back
};

// FFTW's planner is not thread-safe, while running a finished plan on other
// arrays of the same alignment is. Each size is planned once, under the lock,
// and kept for the program's life; `planned` publishes it, so that a thread
// using a finished plan takes no lock.
std::mutex plan_mutex;
std::array<Plans, MAX_LOG2 + 1> plan_cache;
std::array<std::atomic<bool>, MAX_LOG2 + 1> planned{};

const Plans* plans_for(int log2_size) {
    const auto slot = static_cast<std::size_t>(log2_size);
    if (planned[slot].load(std::memory_order_acquire)) {
        return &plan_cache[slot];
    }
    std::lock_guard lock(plan_mutex);
    if (planned[slot].load(std::memory_order_relaxed)) {
        return &plan_cache[slot];
    }
    const int m = 1 << log2_size;
    // The planner wants arrays of the alignment the plans will run on.
    float* real = fftwf_alloc_real(static_cast<std::size_t>(m));
    fftwf_complex* spectrum = fftwf_alloc_complex(static_cast<std::size_t>(m / 2 + 1));
    Plans p;
    if (real != nullptr && spectrum != nullptr) {
        p.forward = fftwf_plan_dft_r2c_1d(m, real, spectrum, PLANNING);
        p.backward = fftwf_plan_dft_c2r_1d(m, spectrum, real, PLANNING);
    }
    fftwf_free(real);
    fftwf_free(spectrum);
    if (p.forward == nullptr || p.backward == nullptr) {
        fftwf_destroy_plan(p.forward);
        fftwf_destroy_plan(p.backward);
        return nullptr;
    }
    plan_cache[slot] = p;
    planned[slot].store(true, std::memory_order_release);
    return &plan_cache[slot];
}

int log2_size_for(std::size_t n) {
    return std::countr_zero(fft_size_for(2 * n));
}

bool transformable(std::size_t n) {
    return n > 0 && n <= (std::size_t{1} << (MAX_LOG2 - 1));
}

// Sum of squares in single precision, for sums whose rounding cancels out
// (see NormalisedAround).
float squares_single(std::span<const float> y) {
    float s[8] = {};
    std::size_t i = 0;
    for (; i + 8 <= y.size(); i += 8) {
        for (std::size_t k = 0; k < 8; ++k) {
            s[k] += y[i + k] * y[i + k];
        }
    }
    for (; i < y.size(); ++i) {
        s[0] += y[i] * y[i];
    }
    return ((s[0] + s[1]) + (s[2] + s[3])) + ((s[4] + s[5]) + (s[6] + s[7]));
}

} // namespace

double sum_of_squares(std::span<const float> y) {
    // Independent partial sums keep the additions from waiting on each other.
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    std::size_t i = 0;
    for (; i + 4 <= y.size(); i += 4) {
        s0 += double(y[i]) * y[i];
        s1 += double(y[i + 1]) * y[i + 1];
        s2 += double(y[i + 2]) * y[i + 2];
        s3 += double(y[i + 3]) * y[i + 3];
    }
    for (; i < y.size(); ++i) {
        s0 += double(y[i]) * y[i];
    }
    return (s0 + s1) + (s2 + s3);
}

std::size_t first_largest(std::span<const float> v, std::size_t from) {
    // The largest value first, in independent lanes the compiler can run as
    // one vector, then its first place.
    float top[8];
    std::fill(std::begin(top), std::end(top), v[from]);
    std::size_t i = from;
    for (; i + 8 <= v.size(); i += 8) {
        for (std::size_t k = 0; k < 8; ++k) {
            top[k] = std::max(top[k], v[i + k]);
        }
    }
    for (; i < v.size(); ++i) {
        top[0] = std::max(top[0], v[i]);
    }
    const float largest = *std::max_element(std::begin(top), std::end(top));
    return static_cast<std::size_t>(std::find(v.begin() + from, v.end(), largest) - v.begin());
}

std::size_t fft_size_for(std::size_t n) {
    return std::bit_ceil(n == 0 ? std::size_t{1} : n);
}

void prepare_autocorrelation(std::size_t shortest, std::size_t longest) {
    shortest = std::max<std::size_t>(shortest, 1);
    if (shortest > longest || !transformable(longest)) {
        return;
    }
    for (int b = log2_size_for(shortest); b <= log2_size_for(longest); ++b) {
        plans_for(b);
    }
}

DetectorWorkspace& thread_workspace() {
    thread_local DetectorWorkspace workspace;
    return workspace;
}

Autocorrelation autocorrelation(std::span<const float> y, double energy) {
    return autocorrelation(y, energy, thread_workspace());
}

Autocorrelation autocorrelation(std::span<const float> y, double energy,
                                DetectorWorkspace& workspace) {
    const std::size_t n = y.size();
    if (!transformable(n)) {
        return {};
    }
    const int log2_size = log2_size_for(n);
    const std::size_t m = std::size_t{1} << log2_size;
    const Plans* plans = plans_for(log2_size);
    if (plans == nullptr || !workspace.reserve(m)) {
        return {};
    }
    float* const real = workspace.real();
    // fftwf_complex is float[2]: the interleaved parts.
    auto* const spectrum = reinterpret_cast<fftwf_complex*>(workspace.spectrum());

    if (energy < 0.0) {
        energy = sum_of_squares(y);
    }
    if (!(energy > 0.0)) {
        std::fill(real, real + n, 0.0f);
        return {{real, n}, 1.0};
    }
    // Bring the root of the energy near 1, by a power of two so that the
    // scaling itself is exact and neither huge nor tiny samples overflow or
    // underflow in single precision.
    int exponent = 0;
    std::frexp(std::sqrt(energy), &exponent);
    exponent = std::clamp(exponent, -125, 125);
    const float up = std::ldexp(1.0f, -exponent);
    std::transform(y.begin(), y.end(), real, [up](float v) { return v * up; });
    std::fill(real + n, real + m, 0.0f);

    // The power spectrum is the transform of the circular autocorrelation;
    // with at least n zeros of padding no kept lag wraps. 1 / m undoes FFTW's
    // unnormalised round trip.
    fftwf_execute_dft_r2c(plans->forward, real, spectrum);
    const float norm = 1.0f / static_cast<float>(m);
    for (std::size_t k = 0; k <= m / 2; ++k) {
        const float re = spectrum[k][0], im = spectrum[k][1];
        spectrum[k][0] = (re * re + im * im) * norm;
        spectrum[k][1] = 0.0f;
    }
    fftwf_execute_dft_c2r(plans->backward, spectrum, real);
    return {{real, n}, std::ldexp(1.0, 2 * exponent)};
}

NormalisedAround::NormalisedAround(std::span<const float> y, double energy,
                                   const Autocorrelation& c, std::size_t k)
    : y_(y)
    , c_(c)
    , base_(k) {
    const std::size_t n = y.size();
    // The divisor is 2E less the first k and the last k squares; for large k
    // the n - k overlapping terms are fewer. An error in this one sum scales
    // the values at all nearby lags alike (they follow from it by exact steps),
    // which moves no peak, so single precision does.
    if (2 * k < n) {
        base_divisor_ =
            2.0 * energy - double(squares_single(y.first(k))) - double(squares_single(y.last(k)));
    } else {
        base_divisor_ = double(squares_single(y.first(n - k))) + squares_single(y.subspan(k));
    }
}

double NormalisedAround::divisor(std::size_t k) const {
    // divisor(k) - divisor(k + 1) = y[k]^2 + y[n - 1 - k]^2
    const std::size_t n = y_.size();
    const float* p = y_.data();
    double s = base_divisor_;
    for (std::size_t i = base_; i < k; ++i) {
        s -= double(p[i]) * p[i] + double(p[n - 1 - i]) * p[n - 1 - i];
    }
    for (std::size_t i = k; i < base_; ++i) {
        s += double(p[i]) * p[i] + double(p[n - 1 - i]) * p[n - 1 - i];
    }
    return s;
}

double NormalisedAround::value(std::size_t k) const {
    const double div = divisor(k);
    return div > 0.0 ? 2.0 * c_[k] / div : 0.0;
}

} // namespace tonkelo::detail
