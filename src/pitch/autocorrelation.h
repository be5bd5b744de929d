#pragma once

// The detector's building blocks, exposed for tests and tools.

#include <cstddef>
#include <span>

namespace tonkelo {
class DetectorWorkspace;
}

namespace tonkelo::detail {

// c[k] = scale * values[k] = sum over j of y[j] * y[j + k]. The values are
// computed in single precision on a copy of y scaled by a power of two, so
// that neither huge nor tiny samples overflow or underflow; `scale` undoes it.
struct Autocorrelation {
    std::span<const float> values;
    double scale = 1.0;

    std::size_t size() const { return values.size(); }
    double operator[](std::size_t k) const { return values[k] * scale; }
};

// Smallest power of two that is at least `n` (1 for n <= 1).
std::size_t fft_size_for(std::size_t n);

// The autocorrelation of y for lags 0 .. y.size() - 1, through FFTW's real
// transforms of y zero-padded to fft_size_for(2 * y.size()) samples, so that
// the circular wrap never reaches a kept lag. y must hold finite samples;
// `energy`, the sum of their squares, is computed when not given. The values
// live in `workspace` (by default the calling thread's own), valid until its
// next use; it allocates only when it meets a longer transform than before,
// and a size is planned only the first time any thread needs it. Empty for an
// empty y (or one too long to transform).
Autocorrelation autocorrelation(std::span<const float> y, double energy = -1.0);
Autocorrelation autocorrelation(std::span<const float> y, double energy,
                                DetectorWorkspace& workspace);

// The arrays of callers that bring none of their own, one set per thread.
DetectorWorkspace& thread_workspace();

// Plans the transforms for every y of `shortest` to `longest` samples ahead,
// so that no such call of autocorrelation plans (which allocates) on its
// thread.
void prepare_autocorrelation(std::size_t shortest, std::size_t longest);

// First index from `from` on that holds the largest of v's values (no NaN).
std::size_t first_largest(std::span<const float> v, std::size_t from);

// Sum of y[j]^2 in double precision.
double sum_of_squares(std::span<const float> y);

// The normalised square difference function of y,
//   n(k) = 2 c[k] / sum over j < y.size() - k of (y[j]^2 + y[j + k]^2)
// (0 where the divisor is 0),
// at lags near a starting lag, with c the autocorrelation of y. The divisors
// come from the sums of the first and last k squares, and those of nearby
// lags from single steps.
class NormalisedAround {
public:
    // `energy` is the sum of y[j]^2; k < y.size().
    NormalisedAround(std::span<const float> y, double energy, const Autocorrelation& c,
                     std::size_t k);
    double value(std::size_t k) const; // any lag below y.size()

private:
    double divisor(std::size_t k) const;

    std::span<const float> y_;
    const Autocorrelation& c_;
    std::size_t base_;
    double base_divisor_;
};

} // namespace tonkelo::detail
