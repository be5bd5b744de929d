#include "pitch/normalised_around.h"

#include "pitch/sample_sums.h"

namespace tonkelo::detail {

NormalisedAround::NormalisedAround(std::span<const float> y, double energy,
                                   const Autocorrelation& c, std::size_t k)
    : _y(y)
    , _c(c)
    , _base(k) {
    const std::size_t n = y.size();
    // The divisor is 2E less the first k and the last k squares; for large k
    // the n - k overlapping terms are fewer. An error in this one sum scales
    // the values at all nearby lags alike (they follow from it by exact steps),
    // which moves no peak, so single precision does.
    if (2 * k < n) {
        _base_divisor = 2.0 * energy - double(sum_of_squares_single(y.first(k))) -
                        double(sum_of_squares_single(y.last(k)));
    } else {
        _base_divisor =
            double(sum_of_squares_single(y.first(n - k))) + sum_of_squares_single(y.subspan(k));
    }
}

double NormalisedAround::_divisor(std::size_t k) const {
    // divisor(k) - divisor(k + 1) = y[k]^2 + y[n - 1 - k]^2
    const std::size_t n = _y.size();
    const float* p = _y.data();
    double s = _base_divisor;
    for (std::size_t i = _base; i < k; ++i) {
        s -= double(p[i]) * p[i] + double(p[n - 1 - i]) * p[n - 1 - i];
    }
    for (std::size_t i = k; i < _base; ++i) {
        s += double(p[i]) * p[i] + double(p[n - 1 - i]) * p[n - 1 - i];
    }
    return s;
}

double NormalisedAround::value(std::size_t k) const {
    const double div = _divisor(k);
    return div > 0.0 ? 2.0 * _c[k] / div : 0.0;
}

} // namespace tonkelo::detail
