#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace tonkelo::detail {

// Refines a period on the power spectrum of a block, with the white noise
// floor taken out: the floor is the median bin's power (what a white floor
// gives, the harmonics covering few bins), and every bin loses a multiple of
// it, none going below zero. What is left is mostly the note's partials, whose
// autocorrelation is summed from the spectrum at the three lags round a peak.
//
// Made for spectra of up to `longest_bins` bins: it allocates its scratch then,
// so that take() and refine() allocate nothing.
class PeriodRefinement {
public:
    explicit PeriodRefinement(std::size_t longest_bins);

    // Takes the power spectrum (bins 0 .. points / 2 of a transform of
    // `points` points); false when it holds no power or too many bins.
    bool take(std::span<const float> power, std::size_t points);

    // Share of the block's power that the white floor accounts for.
    double noise_share() const { return _noise_share; }
    // Share of the block's power below `hz`, at sample rate `sr`.
    double share_below(double hz, int sr) const;

    // Whether the floor is large enough to be taken out: below it, the
    // floor is the partials' own skirts (the block's edges spread them).
    bool noisy() const { return _threshold > 0.0; }

    // The autocorrelation of what is left at whole lag `lag`, unnormalised
    // (scaled as the spectrum is).
    double value(std::size_t lag) const;

private:
    std::span<const float> _power;
    std::size_t _points = 0;
    std::vector<float> _scratch;
    double _threshold = 0.0;
    double _total = 0.0;
    double _noise_share = 0.0;
    // The bins above the threshold and what is left of each.
    std::vector<double> _bins, _weights;
    std::size_t _count = 0;
};

} // namespace tonkelo::detail
