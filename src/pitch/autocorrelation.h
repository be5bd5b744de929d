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
    explicit Autocorrelation(std::size_t longest);
    ~Autocorrelation();
    Autocorrelation(const Autocorrelation&) = delete;
    Autocorrelation& operator=(const Autocorrelation&) = delete;

    // Computes c of y, which must hold finite samples; `energy`, the sum of
    // their squares, is computed when not given. False, with no values, when
    // y is empty or longer than longest(), or when the transforms could not be
    // had.
    bool compute(std::span<const float> y, double energy = -1.0);

    std::size_t longest() const { return _longest; }
    std::size_t size() const { return _size; }
    std::span<const float> values() const { return {_real, _size}; }
    double operator[](std::size_t k) const { return static_cast<double>(_real[k]) * _scale; }

private:
    std::size_t _longest = 0;
    std::size_t _points = 0; // transform length, at least twice the longest y
    float* _real = nullptr;
    float* _spectrum = nullptr; // _points / 2 + 1 complex values, parts interleaved
    fftwf_plan_s* _forward = nullptr;
    fftwf_plan_s* _backward = nullptr;
    std::size_t _size = 0;
    double _scale = 1.0;
};

} // namespace tonkelo::detail
