#pragma once

#include "pitch/autocorrelation.h"

#include <cstddef>
#include <span>

namespace tonkelo::detail {

// The normalised square difference function of y,
//   n(k) = 2 c[k] / sum over j < y.size() - k of (y[j]^2 + y[j + k]^2)
// (0 where the divisor is 0),
// at lags near a starting lag, with c the autocorrelation of y. The divisors
// come from the sums of the first and last k squares, and those of nearby
// lags from single steps.
class NormalisedAround {
public:
    // `energy` is the sum of y[j]^2; c holds y's autocorrelation; k < y.size().
    NormalisedAround(std::span<const float> y, double energy, const Autocorrelation& c,
                     std::size_t k);
    double value(std::size_t k) const; // any lag below y.size()

private:
    double _divisor(std::size_t k) const;

    std::span<const float> _y;
    const Autocorrelation& _c;
    std::size_t _base;
    double _base_divisor = 0.0;
};

} // namespace tonkelo::detail
