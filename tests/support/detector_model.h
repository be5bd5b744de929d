#pragma once

// The detector's front half written plainly, shared by the test-side models
// (the direct-sum oracle and the raw-peak reading it improves on): the level
// gate, the trimming of loud edges, the descent past lag 0 and the choice of
// the peak lag, and the sums the transforms must agree with. Independent of
// src/pitch on purpose.

#include "pitch/pitch_detector.h"

#include <cmath>
#include <cstddef>
#include <optional>
#include <span>

namespace tonkelo::test {

// The trimmed part of a block that passes the level gate and keeps at least
// 10 samples; nothing when the block has no pitch that far.
inline std::optional<std::span<const float>> gated_trimmed(std::span<const float> x) {
    const std::size_t count = x.size();
    if (count == 0) {
        return std::nullopt;
    }
    double energy = 0.0;
    for (float v : x) {
        energy += double(v) * v;
    }
    if (!std::isfinite(energy) || std::sqrt(energy / double(count)) < MIN_RMS) {
        return std::nullopt;
    }
    std::size_t r1 = 0, r2 = count - 1;
    for (std::size_t i = 0; i < count / 2; ++i) {
        if (std::abs(x[i]) < 0.2f) {
            r1 = i;
            break;
        }
    }
    for (std::size_t i = 1; i < count / 2; ++i) {
        if (std::abs(x[count - i]) < 0.2f) {
            r2 = count - i;
            break;
        }
    }
    if (r2 - r1 < 10) {
        return std::nullopt;
    }
    return x.subspan(r1, r2 - r1);
}

// The lag of the largest autocorrelation value past the lobe at lag 0 (the
// first of equal ones), or nothing when the values fall to the last lag or
// the peak has no neighbour on one side.
template <typename T> std::optional<std::size_t> peak_lag(std::span<const T> c) {
    const std::size_t n = c.size();
    std::size_t d = 0;
    while (d < n - 1 && c[d] > c[d + 1]) {
        ++d;
    }
    if (d >= n - 1) {
        return std::nullopt;
    }
    std::size_t m = d;
    for (std::size_t k = d; k < n; ++k) {
        if (c[k] > c[m]) {
            m = k;
        }
    }
    if (m == 0 || m >= n - 1) {
        return std::nullopt;
    }
    return m;
}

// Direct sums in double precision over j = 0 .. y.size() - 1 - k (0 for k
// beyond the block).
inline double cross_sum(std::span<const float> y, std::size_t k) { // y[j] * y[j + k]
    double s = 0.0;
    for (std::size_t j = 0; j + k < y.size(); ++j) {
        s += double(y[j]) * y[j + k];
    }
    return s;
}
inline double energy_sum(std::span<const float> y, std::size_t k) { // y[j]^2 + y[j + k]^2
    double s = 0.0;
    for (std::size_t j = 0; j + k < y.size(); ++j) {
        s += double(y[j]) * y[j] + double(y[j + k]) * y[j + k];
    }
    return s;
}

} // namespace tonkelo::test
