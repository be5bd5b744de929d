#pragma once

#include <cstddef>

namespace tonkelo {

// The detector's work arrays. A caller on a real-time thread owns one, made
// ready for its block length before the first block arrives, so that no block
// allocates on that thread; the two-argument autocorrelate keeps one per
// calling thread instead, which that thread's first block allocates.
class DetectorWorkspace {
public:
    DetectorWorkspace() = default;
    // Ready for blocks of up to `block_length` samples: arrays for the
    // longest transform such a block needs, and every transform planned.
    explicit DetectorWorkspace(std::size_t block_length);
    ~DetectorWorkspace();
    DetectorWorkspace(const DetectorWorkspace&) = delete;
    DetectorWorkspace& operator=(const DetectorWorkspace&) = delete;

    // Arrays for a real transform of `points` points, grown only when longer
    // than before; false when they cannot be had.
    bool reserve(std::size_t points);
    float* real() const { return _real; }
    // points / 2 + 1 complex values, real and imaginary parts interleaved.
    float* spectrum() const { return _spectrum; }

private:
    float* _real = nullptr;
    float* _spectrum = nullptr;
    std::size_t _points = 0;
};

} // namespace tonkelo
