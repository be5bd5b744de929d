#pragma once

#include <cstddef>
#include <span>

struct fftwf_plan_s;

namespace tonkelo::detail {

// The autocorrelation of blocks of up to `longest` samples through FFTW's real
// transforms: c[k] = sum over j of y[j] * y[j + k] for lags 0 .. y.size() - 1.
// Made once, before the blocks come: it plans its one pair of transforms and
// allocates its arrays then, so that compute() does neither.
//
// The values are computed in single precision on a copy of y scaled by a power
// of two, so that neither huge nor tiny samples overflow or underflow;
// operator[] undoes the scaling, values() keeps it (a positive factor, which
// changes no comparison between them).
class Autocorrelation {
public:
    // Lags below `lags` (all of them when 0) come out exact; fewer take a
    // shorter transform, as only those lags are kept clear of the circular
    // wrap.
    explicit Autocorrelation(std::size_t longest, std::size_t lags = 0);
    ~Autocorrelation();
    Autocorrelation(const Autocorrelation&) = delete;
    Autocorrelation& operator=(const Autocorrelation&) = delete;

    // Computes c of y, which must hold finite samples; `energy`, the sum of
    // their squares, is computed when not given. False, with no values, when
    // y is empty or longer than longest(), or when the transforms could not be
    // had.
    bool compute(std::span<const float> y, double energy = -1.0);
    // Only the power spectrum of y (the transform of c), without c itself;
    // values() is then empty.
    bool compute_spectrum(std::span<const float> y, double energy = -1.0);

    // The power spectrum of the last y, bins 0 .. points() / 2, with the same
    // scaling as values(): c[k] = sum over bins of w * power[b] * cos(2 pi b k /
    // points()), w being 1 at the ends and 2 between them.
    std::span<const float> power() const { return {_power, _power_size}; }
    std::size_t points() const { return _points; }
    double scale() const { return _scale; }

    std::size_t longest() const { return _longest; }
    std::size_t size() const { return _size; }
    std::span<const float> values() const { return {_real, _size}; }
    double operator[](std::size_t k) const { return static_cast<double>(_real[k]) * _scale; }

private:
    bool _transform(std::span<const float> y, double energy);

    std::size_t _longest = 0;
    std::size_t _points = 0; // transform length, at least twice the longest y
    float* _real = nullptr;
    float* _spectrum = nullptr; // _points / 2 + 1 complex values, parts interleaved
    float* _power = nullptr;    // _points / 2 + 1 values
    std::size_t _power_size = 0;
    fftwf_plan_s* _forward = nullptr;
    fftwf_plan_s* _backward = nullptr;
    std::size_t _size = 0;
    double _scale = 1.0;
};

} // namespace tonkelo::detail
