#include "pitch/autocorrelation.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fftw3.h>
#include <mutex>
#include <numbers>
#include <type_traits>

// The transform. With M the padded length (at least 2n) and H = M / 2:
//
// - The samples are taken in pairs, z[j] = y[2j] + i y[2j + 1], j < H, so that
//   one complex transform Z of size H does for the real one of size M.
// - Only the first half of z can be non-zero (n <= H), so Z splits into two
//   transforms of size L = H / 2, run as one batch: the even bins are the
//   transform of z itself, the odd bins that of z[j] w^j (w = e^(-2 pi i / H)).
// - From Z the power spectrum P of y follows bin pair by bin pair (k and H - k),
//   and from P the transform U of the autocorrelation taken in pairs,
//   u[q] = c[2q] + i c[2q + 1]; its even and odd bins are again kept apart.
// - Only u[q] for q < L is wanted, which again takes two transforms of size L
//   and a last twiddle.
//
// FFTW's own real transforms are markedly slower here than this.

namespace tonkelo::detail {

namespace {

constexpr int MAX_LOG2 = 30; // M up to 2^30
constexpr int MIN_LOG2 = 4;  // M of at least 16, so that L >= 4

struct Plans {
    fftwf_plan forward = nullptr;  // two transforms of size L, as a batch
    fftwf_plan backward = nullptr; // the same, inverse
    // Split real and imaginary parts: w^j for j < L, then W^(2q + 1) for q < L / 2,
    // with W = e^(-2 pi i / M).
    const float* w_re = nullptr;
    const float* w_im = nullptr;
    const float* odd_re = nullptr;
    const float* odd_im = nullptr;
};

// FFTW's planner is not thread-safe; executing a finished plan on other arrays
// of the same alignment is. Plans and twiddles live as long as the program.
std::mutex plan_mutex;
std::array<Plans, MAX_LOG2 + 1> plan_cache;

Plans plans_for(int log2_size) {
    std::lock_guard lock(plan_mutex);
    Plans& p = plan_cache[static_cast<std::size_t>(log2_size)];
    if (p.forward != nullptr) {
        return p;
    }
    const std::size_t m = std::size_t{1} << log2_size;
    const std::size_t l = m / 4;
    // Planning with FFTW_MEASURE scribbles over its arrays, so it gets its own.
    fftwf_complex* a = fftwf_alloc_complex(2 * l);
    fftwf_complex* b = fftwf_alloc_complex(2 * l);
    float* tw = fftwf_alloc_real(3 * l);
    if (a == nullptr || b == nullptr || tw == nullptr) {
        fftwf_free(a);
        fftwf_free(b);
        fftwf_free(tw);
        return p;
    }
    const int li = static_cast<int>(l);
    fftwf_plan f = fftwf_plan_many_dft(1, &li, 2, a, nullptr, 1, li, b, nullptr, 1, li,
                                       FFTW_FORWARD, FFTW_MEASURE);
    fftwf_plan g = fftwf_plan_many_dft(1, &li, 2, a, nullptr, 1, li, b, nullptr, 1, li,
                                       FFTW_BACKWARD, FFTW_MEASURE);
    fftwf_free(a);
    fftwf_free(b);
    if (f == nullptr || g == nullptr) {
        fftwf_free(tw);
        return p;
    }
    const double md = static_cast<double>(m);
    for (std::size_t j = 0; j < l; ++j) {
        const double phi = -2.0 * std::numbers::pi * 2.0 * static_cast<double>(j) / md;
        tw[j] = static_cast<float>(std::cos(phi));
        tw[l + j] = static_cast<float>(std::sin(phi));
    }
    for (std::size_t q = 0; q < l / 2; ++q) {
        const double phi = -2.0 * std::numbers::pi * static_cast<double>(2 * q + 1) / md;
        tw[2 * l + q] = static_cast<float>(std::cos(phi));
        tw[2 * l + l / 2 + q] = static_cast<float>(std::sin(phi));
    }
    p.w_re = tw;
    p.w_im = tw + l;
    p.odd_re = tw + 2 * l;
    p.odd_im = tw + 2 * l + l / 2;
    p.backward = g;
    p.forward = f;
    return p;
}

// One thread's arrays for one transform size, allocated on first use.
struct Work {
    Plans plans;
    fftwf_complex* a = nullptr; // 2L: transform inputs, then the result
    fftwf_complex* b = nullptr; // 2L: transform outputs

    Work() = default;
    Work(const Work&) = delete;
    Work& operator=(const Work&) = delete;
    ~Work() {
        fftwf_free(a);
        fftwf_free(b);
    }
};

thread_local std::array<Work, MAX_LOG2 + 1> work;

Work* work_for(std::size_t n) {
    if (n == 0 || n > (std::size_t{1} << (MAX_LOG2 - 1))) {
        return nullptr;
    }
    const int log2_size = std::max(std::countr_zero(fft_size_for(2 * n)), MIN_LOG2);
    Work& w = work[static_cast<std::size_t>(log2_size)];
    if (w.plans.forward == nullptr) {
        w.plans = plans_for(log2_size);
    }
    const std::size_t l = (std::size_t{1} << log2_size) / 4;
    if (w.a == nullptr) {
        w.a = fftwf_alloc_complex(2 * l);
    }
    if (w.b == nullptr) {
        w.b = fftwf_alloc_complex(2 * l);
    }
    if (w.a == nullptr || w.b == nullptr || w.plans.forward == nullptr) {
        return nullptr;
    }
    return &w;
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

// One bin pair of the spectrum step. z and zm are bins k and H - k of Z, w is
// W^k; writes U[k] to u and U[H - k] to um (um may be u, or null).
inline void spectrum_pair(const float* z, const float* zm, float wr, float wi, float norm, float* u,
                          float* um) {
    const float cr = zm[0], ci = -zm[1]; // conj(Z[H - k])
    const float er = 0.5f * (z[0] + cr), ei = 0.5f * (z[1] + ci);
    const float orr = 0.5f * (z[1] - ci), oi = -0.5f * (z[0] - cr); // (Z[k] - conj) / 2i
    const float tr = wr * orr - wi * oi, ti = wr * oi + wi * orr;   // T = W^k O
    // (P[k] + P[H - k]) / 2 = |E|^2 + |T|^2 and (P[k] - P[H - k]) / 2 = 2 Re(E conj T),
    // where P[k] = |E + T|^2 and P[H - k] = |E - T|^2.
    const float s = (er * er + ei * ei + tr * tr + ti * ti) * norm;
    const float d = 2.0f * (er * tr + ei * ti) * norm;
    // U[k] = S + i D conj(W^k), U[H - k] = S + i D W^k.
    u[0] = s + d * wi;
    u[1] = d * wr;
    if (um != nullptr) {
        um[0] = s - d * wi;
        um[1] = d * wr;
    }
}

#if defined(__GNUC__)
#define TONKELO_VECTOR 1
// Four floats as one value; GCC and Clang map it onto the machine's SIMD
// registers, and the reversed reads of the spectrum step need it spelled out.
// (Eight lanes with AVX2 ran slower here: the lane-crossing shuffles cost more
// than the wider arithmetic saves.)
typedef float v4 __attribute__((vector_size(16)));

template <class V> [[gnu::always_inline]] inline V load(const float* p) {
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
template <class V> [[gnu::always_inline]] inline void store(float* p, V v) {
    std::memcpy(p, &v, sizeof v);
}
template <class V> [[gnu::always_inline]] inline V splat(float x) {
    return V{} + x;
}
// Interleaved complex numbers at p into real and imaginary parts, and back.
[[gnu::always_inline]] inline void load_complex(const float* p, v4& re, v4& im) {
    const v4 lo = load<v4>(p), hi = load<v4>(p + 4);
    re = __builtin_shufflevector(lo, hi, 0, 2, 4, 6);
    im = __builtin_shufflevector(lo, hi, 1, 3, 5, 7);
}
[[gnu::always_inline]] inline void store_complex(float* p, v4 re, v4 im) {
    store(p, __builtin_shufflevector(re, im, 0, 4, 1, 5));
    store(p + 4, __builtin_shufflevector(re, im, 2, 6, 3, 7));
}
[[gnu::always_inline]] inline v4 reversed(v4 v) {
    return __builtin_shufflevector(v, v, 3, 2, 1, 0);
}
#endif

// The three passes around the transforms, for vectors of V (void: none).

// The batch's inputs: z (scaled), then z w^j, zero-padded to L.
template <class V>
[[gnu::always_inline]] inline void pack(const float* y, std::size_t n, std::size_t l, float up,
                                        const float* w_re, const float* w_im, float* za,
                                        float* zb) {
    std::size_t j = 0;
#if TONKELO_VECTOR
    if constexpr (!std::is_void_v<V>) {
        constexpr std::size_t W = sizeof(V) / sizeof(float);
        for (; 2 * (j + W) <= n; j += W) {
            V re, im;
            load_complex(y + 2 * j, re, im);
            re *= up;
            im *= up;
            store_complex(za + 2 * j, re, im);
            const V wr = load<V>(w_re + j), wi = load<V>(w_im + j);
            store_complex(zb + 2 * j, re * wr - im * wi, re * wi + im * wr);
        }
    }
#endif
    for (; j < l; ++j) {
        const float re = 2 * j < n ? y[2 * j] * up : 0.0f;
        const float im = 2 * j + 1 < n ? y[2 * j + 1] * up : 0.0f;
        za[2 * j] = re;
        za[2 * j + 1] = im;
        zb[2 * j] = re * w_re[j] - im * w_im[j];
        zb[2 * j + 1] = re * w_im[j] + im * w_re[j];
        if (2 * j + 1 >= n) {
            // The rest is padding.
            const std::size_t from = 2 * (j + 1);
            std::memset(za + from, 0, sizeof(float) * (2 * l - from));
            std::memset(zb + from, 0, sizeof(float) * (2 * l - from));
            break;
        }
    }
}

#if TONKELO_VECTOR
// spectrum_pair for bins q .. q + W - 1 of one half of Z, paired with
// mirror - q .. mirror - q - W + 1.
template <class V>
[[gnu::always_inline]] inline void spectrum_block(const float* z, std::size_t q, std::size_t mirror,
                                                  const float* w_re, const float* w_im, float norm,
                                                  float* u) {
    constexpr std::size_t W = sizeof(V) / sizeof(float);
    V zr, zi, mr, mi;
    load_complex(z + 2 * q, zr, zi);
    load_complex(z + 2 * (mirror - q - (W - 1)), mr, mi);
    const V cr = reversed(mr), ci = -reversed(mi);
    const V er = (zr + cr) * 0.5f, ei = (zi + ci) * 0.5f;
    const V orr = (zi - ci) * 0.5f, oi = (cr - zr) * 0.5f;
    const V wr = load<V>(w_re + q), wi = load<V>(w_im + q);
    const V tr = wr * orr - wi * oi, ti = wr * oi + wi * orr;
    const V s = (er * er + ei * ei + tr * tr + ti * ti) * norm;
    const V d = (er * tr + ei * ti) * (2.0f * norm);
    store_complex(u + 2 * q, s + d * wi, d * wr);
    store_complex(u + 2 * (mirror - q - (W - 1)), reversed(s - d * wi), reversed(d * wr));
}
#endif

// Z's even bins (Z[2q] at q) pair 2q with H - 2q = 2(L - q), its odd bins
// (Z[2q + 1] at q) 2q + 1 with 2(L - 1 - q) + 1; U goes out in the same order.
template <class V>
[[gnu::always_inline]] inline void spectrum(const float* ze, const float* zo, std::size_t l,
                                            const Plans& plans, float norm, float* ue, float* uo) {
    // Even bins: 0 pairs with H, which is bin 0 again, and L / 2 with itself.
    spectrum_pair(ze, ze, 1.0f, 0.0f, norm, ue, nullptr);
    spectrum_pair(ze + l, ze + l, plans.w_re[l / 2], plans.w_im[l / 2], norm, ue + l, ue + l);
    std::size_t q = 1;
#if TONKELO_VECTOR
    if constexpr (!std::is_void_v<V>) {
        constexpr std::size_t W = sizeof(V) / sizeof(float);
        for (; q + W <= l / 2; q += W) {
            spectrum_block<V>(ze, q, l, plans.w_re, plans.w_im, norm, ue);
        }
    }
#endif
    for (; q < l / 2; ++q) {
        spectrum_pair(ze + 2 * q, ze + 2 * (l - q), plans.w_re[q], plans.w_im[q], norm, ue + 2 * q,
                      ue + 2 * (l - q));
    }
    q = 0;
#if TONKELO_VECTOR
    if constexpr (!std::is_void_v<V>) {
        constexpr std::size_t W = sizeof(V) / sizeof(float);
        for (; q + W <= l / 2; q += W) {
            spectrum_block<V>(zo, q, l - 1, plans.odd_re, plans.odd_im, norm, uo);
        }
    }
#endif
    for (; q < l / 2; ++q) {
        spectrum_pair(zo + 2 * q, zo + 2 * (l - 1 - q), plans.odd_re[q], plans.odd_im[q], norm,
                      uo + 2 * q, uo + 2 * (l - 1 - q));
    }
}

// u[q] = (even part)[q] + conj(w^q) (odd part)[q], for the q that hold a
// wanted lag; u[q] = c[2q] + i c[2q + 1] is already the lags in order.
template <class V>
[[gnu::always_inline]] inline void combine(const float* ae, const float* ao, std::size_t wanted,
                                           const float* w_re, const float* w_im, float* c) {
    std::size_t q = 0;
#if TONKELO_VECTOR
    if constexpr (!std::is_void_v<V>) {
        constexpr std::size_t W = sizeof(V) / sizeof(float);
        for (; q + W <= wanted; q += W) {
            V er, ei, orr, oi;
            load_complex(ae + 2 * q, er, ei);
            load_complex(ao + 2 * q, orr, oi);
            const V wr = load<V>(w_re + q), wi = load<V>(w_im + q);
            store_complex(c + 2 * q, er + wr * orr + wi * oi, ei + wr * oi - wi * orr);
        }
    }
#endif
    for (; q < wanted; ++q) {
        const float wr = w_re[q], wi = w_im[q];
        c[2 * q] = ae[2 * q] + wr * ao[2 * q] + wi * ao[2 * q + 1];
        c[2 * q + 1] = ae[2 * q + 1] + wr * ao[2 * q + 1] - wi * ao[2 * q];
    }
}

#if TONKELO_VECTOR
using Lanes = v4;
#else
using Lanes = void;
#endif

} // namespace

double sum_of_squares(std::span<const float> y) {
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
    float top = v[from];
    std::size_t k = from + 1;
#if TONKELO_VECTOR
    v4 top4 = splat<v4>(top);
    for (; k + 4 <= v.size(); k += 4) {
        const v4 x = load<v4>(v.data() + k);
        top4 = x > top4 ? x : top4;
    }
    top = std::max(std::max(top4[0], top4[1]), std::max(top4[2], top4[3]));
#endif
    for (; k < v.size(); ++k) {
        top = v[k] > top ? v[k] : top;
    }
    k = from;
    while (v[k] != top) {
        ++k;
    }
    return k;
}

std::size_t fft_size_for(std::size_t n) {
    return std::bit_ceil(n == 0 ? std::size_t{1} : n);
}

void prepare_autocorrelation(std::size_t n) {
    work_for(n);
}

Autocorrelation autocorrelation(std::span<const float> y, double energy) {
    const std::size_t n = y.size();
    Work* w = work_for(n);
    if (w == nullptr) {
        return {};
    }
    const std::size_t l = fft_size_for(std::max<std::size_t>(2 * n, 1u << MIN_LOG2)) / 4;
    const Plans& plans = w->plans;
    float* const a = reinterpret_cast<float*>(w->a);
    float* const b = reinterpret_cast<float*>(w->b);

    if (energy < 0.0) {
        energy = sum_of_squares(y);
    }
    if (!(energy > 0.0)) {
        std::memset(a, 0, sizeof(float) * n);
        return {{a, n}, 1.0};
    }
    // Bring the root of the energy near 1, by a power of two so that the
    // scaling itself is exact.
    int exponent = 0;
    std::frexp(std::sqrt(energy), &exponent);
    exponent = std::clamp(exponent, -125, 125);
    const float up = std::ldexp(1.0f, -exponent);

    pack<Lanes>(y.data(), n, l, up, plans.w_re, plans.w_im, a, a + 2 * l);
    fftwf_execute_dft(plans.forward, w->a, w->b);

    spectrum<Lanes>(b, b + 2 * l, l, plans, 1.0f / static_cast<float>(2 * l), a, a + 2 * l);
    fftwf_execute_dft(plans.backward, w->a, w->b);

    float* const c = a;
    combine<Lanes>(b, b + 2 * l, (n + 1) / 2, plans.w_re, plans.w_im, c);
    return {{c, n}, std::ldexp(1.0, 2 * exponent)};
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
    return sum_of_squares(y.first(len)) + sum_of_squares(y.subspan(k));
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
