#include "pitch/pitch_detector.h"

#include "pitch/normalised_around.h"
#include "pitch/sample_sums.h"

#include <algorithm>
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

// Rumble: a block whose power lies mostly well below the frequency read is
// not that note (a plucked string has little under its fundamental).
constexpr double RUMBLE_BELOW = 0.6;
constexpr double RUMBLE_SHARE = 0.5;

// A block whose white floor carries more than this share of its power is
// refined over itself and the block before, where that one read the same note
// (within SAME_NOTE_CENTS); beyond THREE_SHARE (about 20 dB over the floor)
// over the two blocks before, where both did. Only there does the longer span
// pay: louder notes glide more within it than the noise moves their reading.
constexpr double NOISY_SHARE = 1e-3;
constexpr double THREE_SHARE = 1e-2;
// Beyond FOUR_SHARE (about 17 dB over the floor) over the three blocks
// before, where each read within STEADY_CENTS of the next: a note that still
// moves would be read late by half a block more than the noise gains.
constexpr double FOUR_SHARE = 2e-2;
constexpr double STEADY_CENTS = 2.0;
constexpr std::size_t MAX_KEPT = 3;
constexpr double SAME_NOTE_CENTS = 30.0;
// How far, in lags, the refined peak may lie from the block's own.
constexpr std::size_t REFINE_REACH = 4;

// A fading note read at a harmonic of the note before, within this; a block
// louder than the one before by more than NEW_NOTE_RISE (in RMS) is a new
// note, which no note before holds to.
constexpr double NEW_NOTE_RISE = 1.2;
constexpr double HARMONIC_CENTS = 35.0;
constexpr std::size_t HIGHEST_HARMONIC = 5;

double cents(double a, double b) {
    return 1200.0 * std::log2(a / b);
}

// The normalising divisor of lag k over y: 2E less the first and the last k
// squares.
double divisor_at(std::span<const float> y, double energy, std::size_t k) {
    return 2.0 * energy - detail::sum_of_squares(y.first(k)) - detail::sum_of_squares(y.last(k));
}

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
    , _autocorrelation(longest_block > MIN_KEPT ? longest_block - 1 : 0)
    // Of the longer spans only lags within one block are read.
    , _joined_autocorrelation(longest_block > MIN_KEPT ? 2 * longest_block : 0, longest_block)
    , _three_autocorrelation(longest_block > MIN_KEPT ? 3 * longest_block : 0, longest_block)
    , _four_autocorrelation(longest_block > MIN_KEPT ? 4 * longest_block : 0, longest_block)
    , _refinement(std::max({_autocorrelation.points(), _joined_autocorrelation.points(),
                            _three_autocorrelation.points(), _four_autocorrelation.points()}) /
                      2 +
                  1)
    , _joined(4 * longest_block) {}

double PitchDetector::detect(std::span<const float> buf) {
    // A block clearly louder than the one before, or whose second half is
    // clearly louder than its first, starts a new note.
    if (buf.size() <= _longest_block) {
        const std::size_t middle = buf.size() / 2;
        const double first = detail::sum_of_squares(buf.first(middle));
        const double second = detail::sum_of_squares(buf.subspan(middle));
        const double rise = NEW_NOTE_RISE * NEW_NOTE_RISE;
        if (first + second > rise * _previous.rms * _previous.rms * double(buf.size()) ||
            second > rise * first) {
            _held = {};
        }
    }
    const Reading r = _read(buf);
    if (r.hz > 0.0) {
        _held = r;
    } else if (r.rms < MIN_RMS) {
        _held = {};
    }
    _earliest = _before_previous;
    _before_previous = _previous;
    _previous = r;
    const std::size_t count = buf.size();
    if (count > _longest_block || count == 0) {
        _kept = 0;
    } else if (count != _previous_size || _kept == 0) {
        std::copy(buf.begin(), buf.end(), _joined.begin());
        _kept = 1;
    } else {
        if (_kept == MAX_KEPT) {
            std::copy(_joined.begin() + static_cast<std::ptrdiff_t>(count),
                      _joined.begin() + static_cast<std::ptrdiff_t>(MAX_KEPT * count),
                      _joined.begin());
        } else {
            ++_kept;
        }
        std::copy(buf.begin(), buf.end(),
                  _joined.begin() + static_cast<std::ptrdiff_t>((_kept - 1) * count));
    }
    _previous_size = _kept > 0 ? count : 0;
    return r.hz;
}

PitchDetector::Reading PitchDetector::_read(std::span<const float> buf) {
    const std::size_t count = buf.size();
    if (count == 0 || count > _longest_block || _sample_rate <= 0) {
        return {};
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
    if (!std::isfinite(energy)) {
        return {};
    }
    Reading out;
    out.rms = std::sqrt(energy / static_cast<double>(count));
    if (out.rms < MIN_RMS || n < MIN_KEPT) {
        return out;
    }

    detail::Autocorrelation& ac = _autocorrelation;
    if (!ac.compute(y, kept_energy)) {
        return out;
    }
    const std::span<const float> c = ac.values();
    std::size_t d = 0;
    while (d < n - 1 && c[d] > c[d + 1]) {
        ++d;
    }
    if (d >= n - 1) {
        return out;
    }
    const std::size_t m = detail::first_largest(c, d);
    if (m == 0 || m >= n - 1) {
        return out;
    }

    // The raw autocorrelation falls with the lag, which drags its peak towards
    // shorter periods; its normalised form does not.
    Peak peak = climb(y, kept_energy, ac, m, n);
    // Still rising at the end of the lag range: the peak lies beyond it.
    if (peak.rising()) {
        return out;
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
        return out;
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
                return out;
            }
        }
    }
    // The attack's own block.
    if (peak.here < ATTACK_REPEAT) {
        const std::size_t middle = count / 2;
        if (detail::sum_of_squares(buf.subspan(middle)) >
            ATTACK_RISE * detail::sum_of_squares(buf.first(middle))) {
            return out;
        }
    }
    // A fading note that now repeats best at a harmonic of the note it has
    // been reading is still that note; where the note's own period does not
    // repeat, it is no longer read at all. Only while the note is being read
    // (or held back so): a new pluck is louder than the block before, or
    // repeats better than the note did, or its attack reads no pitch.
    if (_held.hz > 0.0 && (_previous.hz > 0.0 || _previous.held_back) && out.rms <= _previous.rms &&
        peak.here < _held.clarity) {
        const double hz = static_cast<double>(_sample_rate) / static_cast<double>(peak.lag);
        for (std::size_t h = 2; h <= HIGHEST_HARMONIC; ++h) {
            if (std::abs(cents(hz, double(h) * _held.hz)) > HARMONIC_CENTS) {
                continue;
            }
            const std::size_t start = h * peak.lag;
            out.held_back = true;
            if (start + 2 > n) {
                return out;
            }
            const Peak note = climb(y, kept_energy, ac, start, n);
            if (note.rising() || note.here < MIN_REPEAT) {
                return out;
            }
            out.held_back = false;
            peak = note;
            break;
        }
    }
    const double left = peak.left, here = peak.here, right = peak.right;
    const double a = (left + right - 2.0 * here) / 2.0;
    const double b = (right - left) / 2.0;
    const double offset = a != 0.0 ? -b / (2.0 * a) : 0.0;
    double period = static_cast<double>(peak.lag) + offset;
    // A period under two samples lies above the Nyquist frequency.
    if (!(period >= 2.0)) {
        return out;
    }
    const double hz = static_cast<double>(_sample_rate) / period;
    if (_refinement.take(ac.power(), ac.points()) &&
        _refinement.share_below(RUMBLE_BELOW * hz, _sample_rate) > RUMBLE_SHARE) {
        return out;
    }
    period = _refined_period(buf, y, kept_energy, period, hz);
    out.hz = static_cast<double>(_sample_rate) / period;
    out.clarity = peak.here;
    return out;
}

double PitchDetector::_refined_period(std::span<const float> buf, std::span<const float> y,
                                      double kept_energy, double period, double hz) {
    // The refinement has taken this block's spectrum.
    const std::span<const float>* over = &y;
    double energy = kept_energy;
    std::span<const float> joined;
    // The block before holds the same note where it read it, or where it read
    // no pitch within the note held since (a new note clears that); so does
    // the one before that.
    const auto same_note = [&](const Reading& r) {
        const double note = r.hz > 0.0 ? r.hz : r.rms >= MIN_RMS ? _held.hz : -1.0;
        return note > 0.0 && std::abs(cents(hz, note)) < SAME_NOTE_CENTS;
    };
    const std::size_t count = buf.size();
    if (_refinement.noise_share() > NOISY_SHARE && _kept > 0 && _previous_size == count &&
        y.size() + 1 == count && same_note(_previous)) {
        std::copy(buf.begin(), buf.end(),
                  _joined.begin() + static_cast<std::ptrdiff_t>(_kept * count));
        const double share = _refinement.noise_share();
        std::size_t blocks = 2;
        if (_kept >= 2 && same_note(_before_previous) && share > THREE_SHARE) {
            blocks = 3;
            const auto steady = [](const Reading& a, const Reading& b) {
                return a.hz > 0.0 && b.hz > 0.0 && std::abs(cents(a.hz, b.hz)) < STEADY_CENTS;
            };
            if (_kept >= 3 && same_note(_earliest) && share > FOUR_SHARE &&
                steady(_previous, _before_previous) && steady(_before_previous, _earliest)) {
                blocks = 4;
            }
        }
        joined =
            std::span<const float>(_joined).subspan((_kept + 1 - blocks) * count, blocks * count);
        detail::Autocorrelation& long_ac = blocks == 4   ? _four_autocorrelation
                                           : blocks == 3 ? _three_autocorrelation
                                                         : _joined_autocorrelation;
        const double joined_energy = detail::sum_of_squares(joined);
        if (long_ac.compute_spectrum(joined, joined_energy) &&
            _refinement.take(long_ac.power(), long_ac.points())) {
            over = &joined;
            energy = joined_energy;
        } else {
            _refinement.take(_autocorrelation.power(), _autocorrelation.points());
        }
    }
    if (!_refinement.noisy()) {
        return period;
    }
    // Uphill from the block's own peak on the normalised values of what is
    // left, within a few lags of it: the noise moves a block's peak by more
    // than one.
    const std::span<const float> v = *over;
    const std::size_t size = v.size();
    std::size_t lag = static_cast<std::size_t>(std::lround(period));
    if (lag < 2 + REFINE_REACH || lag + 2 + REFINE_REACH >= size) {
        return period;
    }
    const auto square = [&](std::size_t k) {
        return double(v[k]) * v[k] + double(v[size - 1 - k]) * v[size - 1 - k];
    };
    // The divisor at lag k + 1 is the one at k less the two squares of k.
    double divisor = divisor_at(v, energy, lag - 1);
    double left = _refinement.value(lag - 1) / divisor;
    divisor -= square(lag - 1);
    double here = _refinement.value(lag) / divisor;
    double here_divisor = divisor;
    divisor -= square(lag);
    double right = _refinement.value(lag + 1) / divisor;
    const std::size_t from = lag;
    while (right > here && lag + 1 < from + REFINE_REACH) {
        ++lag;
        left = here;
        here = right;
        here_divisor = divisor;
        divisor -= square(lag);
        right = _refinement.value(lag + 1) / divisor;
    }
    while (left > here && lag - 1 > from - REFINE_REACH) {
        --lag;
        right = here;
        here = left;
        here_divisor += square(lag);
        left = _refinement.value(lag - 1) / (here_divisor + square(lag - 1));
    }
    if (!(here >= left && here >= right) || !(here_divisor > 0.0)) {
        return period;
    }
    const double a = (left + right - 2.0 * here) / 2.0;
    const double b = (right - left) / 2.0;
    return static_cast<double>(lag) + (a != 0.0 ? -b / (2.0 * a) : 0.0);
}

double autocorrelate(std::span<const float> buf, int sr) {
    return PitchDetector(sr, buf.size()).detect(buf);
}

} // namespace tonkelo
