// The detector runs on the audio callback's thread: once a block length has
// been seen on a thread, later blocks must not allocate. Every allocation in
// the process is counted here, FFTW's included, by standing in for the C
// allocator (glibc's own entry points do the work).

#include "pitch/detector_workspace.h"
#include "pitch/pitch_detector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdlib>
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

std::vector<float> tone(double hz, std::size_t n) {
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i) {
        v[i] = static_cast<float>(0.4 * std::sin(2 * 3.14159265358979 * hz * double(i) / 44100) +
                                  0.2 * std::sin(4 * 3.14159265358979 * hz * double(i) / 44100));
    }
    return v;
}

// Runs the detector over `blocks` `rounds` times, with `workspace` when given,
// and counts the allocations meanwhile.
long allocations_during(const std::vector<std::vector<float>>& blocks, int rounds,
                        DetectorWorkspace* workspace = nullptr) {
    double sink = 0.0;
    allocations = 0;
    counting = true;
    for (int r = 0; r < rounds; ++r) {
        for (const auto& b : blocks) {
            sink += workspace != nullptr ? autocorrelate(b, 44100, *workspace)
                                         : autocorrelate(b, 44100);
        }
    }
    counting = false;
    EXPECT_NE(sink, 0.0);
    return allocations.load();
}

// First in the file, so that no other test has planned a size before it.
TEST(DetectorAllocations, WorkspaceMadeAheadAllocatesNothingOnAFreshThread) {
    constexpr std::size_t N = 2048;
    // Made on one thread, as the capture worker does before its stream starts;
    // used on another, as PortAudio's callback thread does.
    DetectorWorkspace workspace(N);
    // Loud edges of `head` and `tail` samples leave N - 1 - head - tail
    // samples, from 2047 down to the fewest that still go on (10).
    std::vector<std::vector<float>> blocks;
    for (std::size_t kept = N - 1; kept >= 10; --kept) {
        const std::size_t cut = N - 1 - kept;
        const std::size_t head = std::min(cut, N / 2 - 1);
        const std::size_t tail = cut - head;
        std::vector<float> b = tone(196.0, N);
        for (std::size_t i = 0; i < N; ++i) {
            b[i] *= 0.2f; // quieter than the trim level throughout
        }
        std::fill(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(head), 0.9f);
        std::fill(b.end() - static_cast<std::ptrdiff_t>(tail), b.end(), -0.9f);
        blocks.push_back(std::move(b));
    }
    long first = -1;
    std::thread t([&] { first = allocations_during(blocks, 1, &workspace); });
    t.join();
    EXPECT_EQ(first, 0);
}

TEST(DetectorAllocations, NoneOnceEachBlockLengthHasBeenSeen) {
    // Lengths that need different transform sizes, and blocks that stop at
    // every step (quiet, trimmed short, no dip, a pitch).
    std::vector<std::vector<float>> blocks{tone(82.41, 2048),
                                           tone(440.0, 1000),
                                           tone(196.0, 4096),
                                           tone(110.0, 300),
                                           std::vector<float>(2048, 0.0f),
                                           std::vector<float>(2048, 0.5f)};
    std::vector<float> loud = tone(146.83, 2048);
    for (auto& v : loud) {
        v *= 3.0f; // edges louder than the trim level
    }
    blocks.push_back(loud);

    // The counter works: the first round plans and allocates.
    EXPECT_GT(allocations_during(blocks, 1), 0);
    EXPECT_EQ(allocations_during(blocks, 20), 0);

    // The same on a second thread, which has buffers of its own.
    long first = -1, later = -1;
    std::thread t([&] {
        first = allocations_during(blocks, 1);
        later = allocations_during(blocks, 20);
    });
    t.join();
    EXPECT_GT(first, 0);
    EXPECT_EQ(later, 0);
}

TEST(DetectorAllocations, PreparingAheadKeepsThePlanningOffTheAudioThread) {
    // Unprepared, the first block of a new length plans its transforms on the
    // calling thread: the planner allocates a great deal.
    const std::vector<std::vector<float>> unprepared{tone(82.41, 16384)};
    long planning = -1;
    std::thread t1([&] { planning = allocations_during(unprepared, 1); });
    t1.join();
    EXPECT_GT(planning, 20);

    prepare_autocorrelate(8192);
    const std::vector<std::vector<float>> prepared{tone(82.41, 8192)};
    long first = -1;
    std::thread t2([&] { first = allocations_during(prepared, 1); });
    t2.join();
    // Only the thread's own work arrays and bookkeeping.
    EXPECT_LE(first, 4);
}

} // namespace
} // namespace tonkelo
