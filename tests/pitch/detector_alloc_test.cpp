// The detector runs on the audio callback's thread, where nothing may plan or
// allocate: a detector made ahead allocates nothing in detect(), on any
// thread. Every allocation in the process is counted here, FFTW's included,
// by standing in for the C allocator (glibc's own entry points do the work).

#include "pitch/pitch_detector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <random>
#include <thread>
#include <vector>

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);
}

namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
void note() {
    if (counting.load(std::memory_order_relaxed)) {
        allocations.fetch_add(1, std::memory_order_relaxed);
    }
}
} // namespace

extern "C" {
void* malloc(std::size_t n) {
    note();
    return __libc_malloc(n);
}
void* calloc(std::size_t n, std::size_t size) {
    note();
    return __libc_calloc(n, size);
}
void* realloc(void* p, std::size_t n) {
    note();
    return __libc_realloc(p, n);
}
void* memalign(std::size_t align, std::size_t n) {
    note();
    return __libc_memalign(align, n);
}
void* aligned_alloc(std::size_t align, std::size_t n) {
    note();
    return __libc_memalign(align, n);
}
int posix_memalign(void** out, std::size_t align, std::size_t n) {
    note();
    void* p = __libc_memalign(align, n);
    if (p == nullptr) {
        return 12; // ENOMEM
    }
    *out = p;
    return 0;
}
void free(void* p) {
    __libc_free(p);
}
}

namespace tonkelo {
namespace {

constexpr int SR = 44100;
constexpr std::size_t N = 2048;

std::vector<float> tone(double hz, std::size_t n) {
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = 2.0 * std::numbers::pi * hz * double(i) / SR;
        v[i] = static_cast<float>(0.4 * std::sin(t) + 0.2 * std::sin(2.0 * t));
    }
    return v;
}

template <typename F> long allocations_during(F&& work) {
    allocations = 0;
    counting = true;
    work();
    counting = false;
    return allocations.load();
}

// Blocks of every length up to N that stop at every step (quiet, trimmed
// short, no dip, a pitch), full blocks whose loud edges leave every length
// from N - 1 down to the fewest that still go on (10) to transform, and
// streams of a quiet tone in white noise that are refined over two, three and
// four blocks.
std::vector<std::vector<float>> every_kind_of_block() {
    std::vector<std::vector<float>> blocks{tone(82.41, N),
                                           tone(440.0, 1000),
                                           tone(110.0, 300),
                                           std::vector<float>(N, 0.0f),
                                           std::vector<float>(N, 0.5f),
                                           tone(196.0, N + 1)};
    for (std::size_t kept = N - 1; kept >= 10; --kept) {
        const std::size_t cut = N - 1 - kept;
        const std::size_t head = std::min(cut, N / 2 - 1);
        const std::size_t tail = cut - head;
        std::vector<float> b = tone(196.0, N);
        for (auto& v : b) {
            v *= 0.2f; // quieter than the trim level throughout
        }
        std::fill(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(head), 0.9f);
        std::fill(b.end() - static_cast<std::ptrdiff_t>(tail), b.end(), -0.9f);
        blocks.push_back(std::move(b));
    }
    std::mt19937 rng(5);
    std::normal_distribution<double> hiss(0.0, 0.0031623);
    for (const double gain : {0.18, 0.09, 0.04}) { // 25, 19 and 12 dB over the floor
        const std::vector<float> t = tone(110.0, 6 * N);
        for (std::size_t b = 0; b < 6; ++b) {
            std::vector<float> block(N);
            for (std::size_t i = 0; i < N; ++i) {
                block[i] = static_cast<float>(gain * t[b * N + i] + hiss(rng));
            }
            blocks.push_back(std::move(block));
        }
    }
    return blocks;
}

TEST(DetectorAllocations, DetectorMadeAheadAllocatesNothingOnAnotherThread) {
    const auto blocks = every_kind_of_block();
    // Made on one thread, as the capture worker does before its stream starts;
    // used on another, as PortAudio's callback thread does.
    std::unique_ptr<PitchDetector> detector;
    // The counter works: making the detector plans and allocates.
    EXPECT_GT(allocations_during([&] { detector = std::make_unique<PitchDetector>(SR, N); }), 0);
    long during = -1;
    double sink = 0.0;
    std::thread t([&] {
        during = allocations_during([&] {
            for (int round = 0; round < 3; ++round) {
                for (const auto& b : blocks) {
                    sink += detector->detect(b);
                }
            }
        });
    });
    t.join();
    EXPECT_NE(sink, 0.0);
    EXPECT_EQ(during, 0);
}

} // namespace
} // namespace tonkelo
