#include "pitch/autocorrelation.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fftw3.h>
#include <mutex>
#include <numbers>

namespace tonkelo::detail {

namespace {

// A real transform of size M is done as a complex one of size H = M / 2 on
// the samples taken in pairs (FFTW's own real transforms are markedly slower
// here). Sizes go up to M = 2^MAX_LOG2.
constexpr int MAX_LOG2 = 30;

struct Plans {
    fftwf_plan forward = nullptr;
    fftwf_plan backward = nullptr;
    const float* twiddle = nullptr; // exp(-2 pi i k / M), k = 0 .. H / 2: H / 2 + 1 real parts,
                                    // then as many imaginary parts
};

// FFTW's planner is not thread-safe; executing a finished plan on other
// arrays of the same alignment is. Plans and twiddles live as long as the
// program.
std::mutex plan_mutex;
std::array<Plans, MAX_LOG2 + 1> plan_cache;

Plans plans_for(int log2_size) {
    std::lock_guard lock(plan_mutex);
    Plans& p = plan_cache[static_cast<std::size_t>(log2_size)];
    if (p.forward == nullptr) {
        const std::size_t m = std::size_t{1} << log2_size;
        const std::size_t h = m / 2;
        // Planning with FFTW_MEASURE scribbles over its arrays, so it gets its own.
        fftwf_complex* a = fftwf_alloc_complex(h);
        fftwf_complex* b = fftwf_alloc_complex(h);
        float* tw = fftwf_alloc_real(2 * (h / 2 + 1));
        if (a == nullptr || b == nullptr || tw == nullptr) {
            fftwf_free(a);
            fftwf_free(b);
            fftwf_free(tw);
            return p;
        }
        const int hi = static_cast<int>(h);
        fftwf_plan f = fftwf_plan_dft_1d(hi, a, b, FFTW_FORWARD, FFTW_MEASURE);
        fftwf_plan g = fftwf_plan_dft_1d(hi, a, b, FFTW_BACKWARD, FFTW_MEASURE);
        fftwf_free(a);
        fftwf_free(b);
        for (std::size_t k = 0; k <= h / 2; ++k) {
            const double phi = -2.0 * std::numbers::pi * static_cast<double>(k) / double(m);
            tw[k] = static_cast<float>(std::cos(phi));
            tw[h / 2 + 1 + k] = static_cast<float>(std::sin(phi));
        }
        p.twiddle = tw;
        p.backward = g;
        p.forward = f;
    }
    return p;
}

// One thread's arrays for one transform size, allocated on first use.
struct Work {
    Plans plans;
    fftwf_complex* a = nullptr;
    fftwf_complex* b = nullptr;
    // Split real and imaginary parts for the pass between the transforms,
    // which reads bins in both directions: split, the compiler vectorises it.
    float* split = nullptr; // zr, zi, ur, ui: four runs of H floats

    Work() = default;
    Work(const Work&) = delete;
    Work& operator=(const Work&) = delete;
    ~Work() {
        fftwf_free(a);
        fftwf_free(b);
        fftwf_free(split);
    }
};

thread_local std::array<Work, MAX_LOG2 + 1> work;

// Largest |y[i]| by the bit patterns of the magnitudes, which order like the
// values for finite floats; unlike a float max this vectorises.
float max_magnitude(std::span<const float> y) {
    std::uint32_t top = 0;
    for (float v : y) {
        std::uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        bits &= 0x7fffffffu;
        top = bits > top ? bits : top;
    }
    float out;
    std::memcpy(&out, &top, sizeof out);
    return out;
}

// From Z, the transform of the samples taken in pairs (z[j] = y[2j] + i y[2j + 1]),
// forms U, the transform of the autocorrelation taken in pairs (c[2q] + i c[2q + 1]),
// scaled for an unnormalised inverse transform of size H. The bins k and H - k
// are handled together: with E and O the transforms of the even and odd
// samples and T = W^k O, the power spectrum is P[k] = |E + T|^2 and
// P[H - k] = |E - T|^2. Split arrays and signed indices let GCC vectorise the
// reversed reads.
void autocorrelation_spectrum(const float* __restrict zr, const float* __restrict zi,
                              float* __restrict ur, float* __restrict ui,
                              const float* __restrict twr, const float* __restrict twi,
                              std::ptrdiff_t h) {
    const float norm = 1.0f / static_cast<float>(h);
    {
        // k = 0 pairs with k = H, which is bin 0 again.
        const float e = zr[0], o = zi[0];
        const float p0 = (e + o) * (e + o), ph = (e - o) * (e - o);
        ur[0] = (p0 + ph) * 0.5f * norm;
        ui[0] = (p0 - ph) * 0.5f * norm;
        // k = H / 2 pairs with itself: E and O are real there, so D = 0.
        ur[h / 2] = (zr[h / 2] * zr[h / 2] + zi[h / 2] * zi[h / 2]) * norm;
        ui[h / 2] = 0.0f;
    }
    for (std::ptrdiff_t k = 1; k < h / 2; ++k) {
        const float cr = zr[h - k], ci = -zi[h - k]; // conj(Z[H - k])
        const float er = 0.5f * (zr[k] + cr), ei = 0.5f * (zi[k] + ci);
        const float orr = 0.5f * (zi[k] - ci), oi = -0.5f * (zr[k] - cr); // (Zk - Zc) / 2i
        const float wr = twr[k], wi = twi[k];
        const float tr = wr * orr - wi * oi, ti = wr * oi + wi * orr;
        // S = (P[k] + P[H-k]) / 2 = |E|^2 + |T|^2, D = (P[k] - P[H-k]) / 2 = 2 Re(E conj T)
        const float s = (er * er + ei * ei + tr * tr + ti * ti) * norm;
        const float d = 2.0f * (er * tr + ei * ti) * norm;
        // U[k] = S + i D conj(W^k), U[H - k] = S + i D W^k
        ur[k] = s + d * wi;
        ui[k] = d * wr;
        ur[h - k] = s - d * wi;
        ui[h - k] = d * wr;
    }
}

} // namespace

std::size_t fft_size_for(std::size_t n) {
    return std::bit_ceil(n == 0 ? std::size_t{1} : n);
}

Autocorrelation autocorrelation(std::span<const float> y) {
    const std::size_t n = y.size();
    if (n == 0 || n > (std::size_t{1} << (MAX_LOG2 - 1))) {
        return {};
    }
    const std::size_t m = fft_size_for(2 * n);
    const std::size_t h = m / 2;
    const int log2_size = std::countr_zero(m);
    Work& w = work[static_cast<std::size_t>(log2_size)];
    if (w.plans.forward == nullptr) {
        w.plans = plans_for(log2_size);
    }
    if (w.a == nullptr) {
        w.a = fftwf_alloc_complex(h);
    }
    if (w.b == nullptr) {
        w.b = fftwf_alloc_complex(h);
    }
    if (w.split == nullptr) {
        w.split = fftwf_alloc_real(4 * h);
    }
    if (w.a == nullptr || w.b == nullptr || w.split == nullptr || w.plans.forward == nullptr) {
        return {};
    }

    // Bring the largest magnitude near 1, by a power of two so that the
    // scaling itself is exact.
    const float top = max_magnitude(y);
    if (top == 0.0f) {
        std::memset(w.b, 0, sizeof(fftwf_complex) * h);
        return {{reinterpret_cast<const float*>(w.b), n}, 1.0};
    }
    int exponent = 0;
    std::frexp(top, &exponent);
    // Pairs of samples as complex numbers: z[j] = y[2j] + i y[2j + 1], zero-padded.
    float* z = reinterpret_cast<float*>(w.a);
    if (exponent >= -126) {
        const float up = std::ldexp(1.0f, -exponent);
        for (std::size_t i = 0; i < n; ++i) {
            z[i] = y[i] * up;
        }
    } else {
        // Only subnormal samples; 2^-exponent itself is beyond float's range.
        const float up1 = std::ldexp(1.0f, 126);
        const float up2 = std::ldexp(1.0f, -exponent - 126);
        for (std::size_t i = 0; i < n; ++i) {
            z[i] = (y[i] * up1) * up2;
        }
    }
    std::memset(z + n, 0, sizeof(float) * (m - n));
    fftwf_execute_dft(w.plans.forward, w.a, w.b);

    const float* __restrict Z = reinterpret_cast<const float*>(w.b);
    float* __restrict zr = w.split;
    float* __restrict zi = w.split + h;
    float* __restrict ur = w.split + 2 * h;
    float* __restrict ui = w.split + 3 * h;
    for (std::size_t k = 0; k < h; ++k) {
        zr[k] = Z[2 * k];
        zi[k] = Z[2 * k + 1];
    }
    autocorrelation_spectrum(zr, zi, ur, ui, w.plans.twiddle, w.plans.twiddle + h / 2 + 1,
                             static_cast<std::ptrdiff_t>(h));
    float* __restrict U = reinterpret_cast<float*>(w.a);
    for (std::size_t k = 0; k < h; ++k) {
        U[2 * k] = ur[k];
        U[2 * k + 1] = ui[k];
    }
    fftwf_execute_dft(w.plans.backward, w.a, w.b);
    const double down = std::ldexp(1.0, 2 * exponent);
    return {{reinterpret_cast<const float*>(w.b), n}, down};
}

double cross_sum(std::span<const float> y, std::size_t k) {
    if (k >= y.size()) {
        return 0.0;
    }
    const std::size_t len = y.size() - k;
    const float* a = y.data();
    const float* b = y.data() + k;
    // Independent partial sums keep the additions from waiting on each other.
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    std::size_t j = 0;
    for (; j + 4 <= len; j += 4) {
        s0 += double(a[j]) * b[j];
        s1 += double(a[j + 1]) * b[j + 1];
        s2 += double(a[j + 2]) * b[j + 2];
        s3 += double(a[j + 3]) * b[j + 3];
    }
    for (; j < len; ++j) {
        s0 += double(a[j]) * b[j];
    }
    return (s0 + s1) + (s2 + s3);
}

double energy_sum(std::span<const float> y, std::size_t k) {
    if (k >= y.size()) {
        return 0.0;
    }
    const std::size_t len = y.size() - k;
    const float* a = y.data();
    const float* b = y.data() + k;
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    std::size_t j = 0;
    for (; j + 4 <= len; j += 4) {
        s0 += double(a[j]) * a[j] + double(b[j]) * b[j];
        s1 += double(a[j + 1]) * a[j + 1] + double(b[j + 1]) * b[j + 1];
        s2 += double(a[j + 2]) * a[j + 2] + double(b[j + 2]) * b[j + 2];
        s3 += double(a[j + 3]) * a[j + 3] + double(b[j + 3]) * b[j + 3];
    }
    for (; j < len; ++j) {
        s0 += double(a[j]) * a[j] + double(b[j]) * b[j];
    }
    return (s0 + s1) + (s2 + s3);
}

NormalisedAround::NormalisedAround(std::span<const float> y, double energy, std::size_t k)
    : y_(y)
    , base_(k) {
    const std::size_t n = y.size();
    const float* p = y.data();
    // The divisor from whichever end is shorter: 2E less the first k and the
    // last k squares, or summed directly over the n - k overlapping terms.
    if (2 * k < n) {
        double head = 0.0, tail = 0.0;
        for (std::size_t j = 0; j < k; ++j) {
            head += double(p[j]) * p[j];
            tail += double(p[n - 1 - j]) * p[n - 1 - j];
        }
        base_divisor_ = (energy - head) + (energy - tail);
    } else {
        base_divisor_ = energy_sum(y, k);
    }
    // Lags k - 1, k, k + 1 in one pass; the longer sums get their last terms
    // after it.
    const float* q = p + k - 1;
    const std::size_t len = n - k - 1;
    double a0 = 0.0, a1 = 0.0, b0 = 0.0, b1 = 0.0, c0 = 0.0, c1 = 0.0;
    std::size_t j = 0;
    for (; j + 2 <= len; j += 2) {
        const double x0 = p[j], x1 = p[j + 1];
        a0 += x0 * q[j];
        b0 += x0 * q[j + 1];
        c0 += x0 * q[j + 2];
        a1 += x1 * q[j + 1];
        b1 += x1 * q[j + 2];
        c1 += x1 * q[j + 3];
    }
    for (; j < len; ++j) {
        const double x = p[j];
        a0 += x * q[j];
        b0 += x * q[j + 1];
        c0 += x * q[j + 2];
    }
    // j = len: lags k - 1 and k; j = len + 1: lag k - 1 only.
    a0 += double(p[len]) * q[len] + double(p[len + 1]) * q[len + 1];
    b0 += double(p[len]) * q[len + 1];
    cross_[0] = a0 + a1;
    cross_[1] = b0 + b1;
    cross_[2] = c0 + c1;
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
    const double cross =
        (k + 1 >= base_ && k <= base_ + 1) ? cross_[k + 1 - base_] : cross_sum(y_, k);
    const double div = divisor(k);
    return div > 0.0 ? 2.0 * cross / div : 0.0;
}

} // namespace tonkelo::detail
