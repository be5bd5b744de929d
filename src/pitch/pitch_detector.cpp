#include "pitch/pitch_detector.h"

#include "pitch/normalised_around.h"
#include "pitch/sample_sums.h"

#include <cmath>
#include <cstddef>

namespace tonkelo {

namespace {

// Edges louder than this are cut away, so the kept part starts and ends near
// a quiet sample.
constexpr double TRIM_LEVEL = 0.2;
constexpr std::size_t MIN_KEPT = 10;

// How much better, and how well at least, the signal must repeat at twice the
// chosen period for the longer one to win.
constexpr double OCTAVE_MARGIN = 0.02;
constexpr double OCTAVE_MIN = 0.9;
// Below this the block repeats too loosely at its best period to be a note.
constexpr double MIN_REPEAT = 0.5;

// The block that holds a pluck is not yet periodic: the attack's thump and a
// string still settling can make it repeat better at a multiple of the period,
// or at a harmonic's, than at the period itself. Such a block is called no
// pitch, so that the first note shown is the right one; the next block reads.
// A steady note repeats at its period to 0.99 and more (the string's decay and
// glide cost the rest); below this the chosen period may be a multiple.
constexpr double CLEAR_REPEAT = 0.98;
// A shorter period near one half or one third of the chosen one that repeats
// within this of it leaves the block ambiguous: on rendered attacks the true
// period was up to 0.21 worse than its multiple, and a harmonic up to 0.24
// worse than the true period.
constexpr double DIVISOR_MARGIN = 0.25;
// A block whose second half holds more than this times the energy of its
// first holds the attack itself, which reads right only where it repeats at
// least ATTACK_REPEAT (wrong first readings repeated at 0.87 and less).
constexpr double ATTACK_RISE = 2.0;
constexpr double ATTACK_REPEAT = 0.9;

// A lag where the normalised values stop rising, with them at it and around it.
struct Peak {
    std::size_t lag;
    double left, here, right;

    bool rising() const { return left > here || right > here; }
};

// Walks from `start` uphill on the normalised values of y to a local maximum,
// within lags 1 .. n - 2; it ends rising only at the edge of that range.
Peak climb(std::span<const float> y, double energy, const detail::Autocorrelation& ac,
           std::size_t start, std::size_t n) {
    const detail::NormalisedAround around(y, energy, ac, start);
    Peak p{start, around.value(start - 1), around.value(start), around.value(start + 1)};
    while (p.right > p.here && p.lag + 1 <= n - 2) {
        ++p.lag;
        p.left = p.here;
        p.here = p.right;
        p.right = around.value(p.lag + 1);
    }
    while (p.left > p.here && p.lag - 1 >= 1) {
        --p.lag;
        p.right = p.here;
        p.here = p.left;
        p.left = around.value(p.lag - 1);
    }
    return p;
}

} // namespace

PitchDetector::PitchDetector(int sample_rate, std::size_t longest_block)
    : _sample_rate(sample_rate)
    , _longest_block(longest_block)
    , _autocorrelation(longest_block > MIN_KEPT ? longest_block - 1 : 0) {}

double PitchDetector::detect(std::span<const float> buf) {
    const std::size_t count = buf.size();
    if (count == 0 || count > _longest_block || _sample_rate <= 0) {
        return -1.0;
    }

    // The trimming reads only the edges; doing it first lets one pass over the
    // block give both its energy and that of the kept part.
    std::size_t r1 = 0;
    std::size_t r2 = count - 1;
    const std::size_t half = count / 2;
    for (std::size_t i = 0; i < half; ++i) {
        if (std::abs(static_cast<double>(buf[i])) < TRIM_LEVEL) {
            r1 = i;
            break;
        }
    }
    for (std::size_t i = 1; i < half; ++i) {
        if (std::abs(static_cast<double>(buf[count - i])) < TRIM_LEVEL) {
            r2 = count - i;
            break;
        }
    }
    const std::size_t n = r2 - r1;
    const std::span<const float> y = buf.subspan(r1, n);
    const double kept_energy = detail::sum_of_squares(y);
    const double energy = detail::sum_of_squares(buf.first(r1)) + kept_energy +
                          detail::sum_of_squares(buf.subspan(r2));
    // A NaN or an infinity anywhere makes the sum non-finite; finite floats
    // cannot overflow a double sum of squares.
    if (!std::isfinite(energy) || std::sqrt(energy / static_cast<double>(count)) < MIN_RMS) {
        return -1.0;
    }
    if (n < MIN_KEPT) {
        return -1.0;
    }

    detail::Autocorrelation& ac = _autocorrelation;
    if (!ac.compute(y, kept_energy)) {
        return -1.0;
    }
    const std::span<const float> c = ac.values();
    std::size_t d = 0;
    while (d < n - 1 && c[d] > c[d + 1]) {
        ++d;
    }
    if (d >= n - 1) {
        return -1.0;
    }
    const std::size_t m = detail::first_largest(c, d);
    if (m == 0 || m >= n - 1) {
        return -1.0;
    }

    // The raw autocorrelation falls with the lag, which drags its peak towards
    // shorter periods; its normalised form does not.
    Peak peak = climb(y, kept_energy, ac, m, n);
    // Still rising at the end of the lag range: the peak lies beyond it.
    if (peak.rising()) {
        return -1.0;
    }
    // A strong second harmonic can win the raw peak at half the period; take
    // the doubled period only where the signal clearly repeats better.
    if (2 * peak.lag < n - 2) {
        const Peak longer = climb(y, kept_energy, ac, 2 * peak.lag, n);
        if (!longer.rising() && longer.here > peak.here + OCTAVE_MARGIN &&
            longer.here >= OCTAVE_MIN) {
            peak = longer;
        }
    }
    // Nothing in the block repeats: noise, not a note.
    if (peak.here < MIN_REPEAT) {
        return -1.0;
    }
    // A block that does not clearly repeat: is it the period, or a multiple?
    if (peak.here < CLEAR_REPEAT) {
        for (const std::size_t q : {std::size_t{2}, std::size_t{3}}) {
            const std::size_t start = (peak.lag + q / 2) / q;
            if (start < 2) {
                continue;
            }
            const Peak divisor = climb(y, kept_energy, ac, start, n);
            if (!divisor.rising() && divisor.lag < peak.lag &&
                divisor.here >= peak.here - DIVISOR_MARGIN) {
                return -1.0;
            }
        }
    }
    // The attack's own block.
    if (peak.here < ATTACK_REPEAT) {
        const std::size_t middle = count / 2;
        if (detail::sum_of_squares(buf.subspan(middle)) >
            ATTACK_RISE * detail::sum_of_squares(buf.first(middle))) {
            return -1.0;
        }
    }
    const double left = peak.left, here = peak.here, right = peak.right;
    const double a = (left + right - 2.0 * here) / 2.0;
    const double b = (right - left) / 2.0;
    const double offset = a != 0.0 ? -b / (2.0 * a) : 0.0;
    const double period = static_cast<double>(peak.lag) + offset;
    // A period under two samples lies above the Nyquist frequency.
    if (!(period >= 2.0)) {
        return -1.0;
    }
    return static_cast<double>(_sample_rate) / period;
}

double autocorrelate(std::span<const float> buf, int sr) {
    return PitchDetector(sr, buf.size()).detect(buf);
}

} // namespace tonkelo
