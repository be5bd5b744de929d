/*
 * Sums and a peak search over sample spans, built alike: a main loop feeds whole groups of four or
 * eight into separate lanes, a second loop puts the leftovers into lane 0, and the lanes are
 * joined last.
 */
#include "pitch/sample_sums.h"

#include <algorithm>
#include <iterator>

namespace tonkelo::detail {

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
    // With 10 samples the loop above stops at i = 8, leaving samples 8 and 9 for here.
    for (; i < y.size(); ++i) {
        s0 += double(y[i]) * y[i];
    }
    return (s0 + s1) + (s2 + s3);
}

float sum_of_squares_single(std::span<const float> y) {
    // Float additions may not be reordered by default, so the lanes are spelled out to permit
    // vector code.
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

float sum_single(std::span<const float> y) {
    float s[8] = {};
    std::size_t i = 0;
    for (; i + 8 <= y.size(); i += 8) {
        for (std::size_t k = 0; k < 8; ++k) {
            s[k] += y[i + k];
        }
    }
    for (; i < y.size(); ++i) {
        s[0] += y[i];
    }
    return ((s[0] + s[1]) + (s[2] + s[3])) + ((s[4] + s[5]) + (s[6] + s[7]));
}

std::size_t first_largest(std::span<const float> v, std::size_t from) {
    // The largest value first, in independent lanes the compiler can run as
    // one vector, then its first place.
    float top[8];
    // Seeding from v[from], not zero, keeps all-negative input right and gives unused lanes a real
    // value.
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
    // Exact comparison works because `largest` is a copy of an element; on ties the lowest index
    // wins, so {1, 3, 3} from 0 gives 1.
    return static_cast<std::size_t>(std::find(v.begin() + from, v.end(), largest) - v.begin());
}

} // namespace tonkelo::detail
