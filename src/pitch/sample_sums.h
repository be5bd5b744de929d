#pragma once

// Sums over blocks of samples that the detector's inner loops are made of.

#include <cstddef>
#include <span>

namespace tonkelo::detail {

// Sum of y[j]^2 in double precision.
double sum_of_squares(std::span<const float> y);

// The same in single precision, for sums whose rounding cancels out.
float sum_of_squares_single(std::span<const float> y);

// Sum of y[j] in single precision, in independent lanes.
float sum_single(std::span<const float> y);

// First index from `from` on that holds the largest of v's values (no NaN;
// from < v.size()).
std::size_t first_largest(std::span<const float> v, std::size_t from);

} // namespace tonkelo::detail
