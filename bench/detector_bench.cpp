// Timings of the pitch detector on capture blocks, and of the whole
// per-block path of the capture callback. Each is repeated; the median of the
// repetitions is the figure to quote.

#include "audio/audio_block.h"
#include "audio/block_processing.h"
#include "audio/capture_format.h"
#include "pitch/autocorrelation.h"
#include "pitch/pitch_detector.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace {

using tonkelo::SAMPLE_RATE;
constexpr std::size_t BLOCK = tonkelo::BUFFER_FRAMES;

std::vector<float> tone(double hz, std::initializer_list<double> amplitudes, std::size_t n) {
    std::vector<float> out(n);
    for (std::size_t i = 0; i < n; ++i) {
        double v = 0.0, h = 1.0;
        for (double a : amplitudes) {
            v += a * std::sin(2.0 * std::numbers::pi * hz * h * double(i) / SAMPLE_RATE + 0.3 * h);
            h += 1.0;
        }
        out[i] = static_cast<float>(v);
    }
    return out;
}

void run_detector(benchmark::State& state, const std::vector<float>& block) {
    tonkelo::PitchDetector detector(SAMPLE_RATE, BLOCK);
    for (auto _ : state) {
        benchmark::DoNotOptimize(detector.detect(block));
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_DetectorLowE(benchmark::State& state) {
    // Open low E with a few harmonics, roughly as a guitar gives it.
    run_detector(state, tone(82.41, {0.3, 0.25, 0.15, 0.1, 0.05}, BLOCK));
}

void BM_DetectorSine(benchmark::State& state) {
    run_detector(state, tone(440.0, {0.5}, BLOCK));
}

// A steady tone some dB (the argument) over white noise at -50 dBFS, read as
// a stream: each block follows the one before, so it is refined over two
// blocks, or under 20 dB over three, the detector's longest path.
void BM_DetectorNoisyStream(benchmark::State& state) {
    constexpr std::size_t BLOCKS = 16;
    const double gain = std::pow(10.0, (double(state.range(0)) - 50.0) / 20.0) / 0.027;
    std::vector<float> stream =
        tone(110.0, {0.03 * gain, 0.02 * gain, 0.01 * gain}, BLOCKS * BLOCK);
    std::mt19937 rng(5);
    std::normal_distribution<float> hiss(0.0f, 0.0031623f);
    for (auto& v : stream) {
        v += hiss(rng);
    }
    tonkelo::PitchDetector detector(SAMPLE_RATE, BLOCK);
    std::size_t b = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            detector.detect(std::span<const float>(stream).subspan(b * BLOCK, BLOCK)));
        b = (b + 1) % BLOCKS;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_DetectorSilence(benchmark::State& state) {
    run_detector(state, std::vector<float>(BLOCK, 0.0f));
}

// The capture callback's work for one block, through its own functions: the
// louder of two interleaved channels copied out into a fresh block, then detection.
void BM_CallbackPath(benchmark::State& state) {
    const std::vector<float> guitar = tone(82.41, {0.3, 0.25, 0.15, 0.1, 0.05}, BLOCK);
    std::mt19937 rng(1);
    std::normal_distribution<float> hiss(0.0f, 0.003f);
    std::vector<float> frames(2 * BLOCK);
    for (std::size_t i = 0; i < BLOCK; ++i) {
        frames[2 * i] = hiss(rng);
        frames[2 * i + 1] = guitar[i];
    }
    tonkelo::PitchDetector detector(SAMPLE_RATE, BLOCK);
    for (auto _ : state) {
        const float* in = frames.data();
        benchmark::DoNotOptimize(in);
        const int channel = tonkelo::louder_channel(in, BLOCK, 2);
        tonkelo::AudioBlock block(BLOCK);
        tonkelo::copy_channel(in, 2, channel, std::span<float>(block.data(), block.size()));
        benchmark::DoNotOptimize(
            detector.detect(std::span<const float>(block.constData(), block.size())));
        benchmark::DoNotOptimize(block.data());
    }
    state.SetItemsProcessed(state.iterations());
}

// The autocorrelation alone, through FFTW's real transforms.
void BM_AutocorrelationFft(benchmark::State& state) {
    const std::vector<float> y = tone(82.41, {0.3, 0.25, 0.15, 0.1, 0.05}, BLOCK - 1);
    tonkelo::detail::Autocorrelation c(BLOCK - 1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(c.compute(y));
        benchmark::DoNotOptimize(c.values().data());
    }
}

// The free function, which makes a detector (and so plans) for every block.
void BM_AutocorrelateOneOff(benchmark::State& state) {
    const std::vector<float> block = tone(82.41, {0.3, 0.25, 0.15, 0.1, 0.05}, BLOCK);
    for (auto _ : state) {
        benchmark::DoNotOptimize(tonkelo::autocorrelate(block, SAMPLE_RATE));
    }
}

// For scale: the same values summed directly, 2.1 million multiply-adds.
void BM_AutocorrelationDirect(benchmark::State& state) {
    const std::vector<float> y = tone(82.41, {0.3, 0.25, 0.15, 0.1, 0.05}, BLOCK - 1);
    std::vector<double> c(y.size());
    for (auto _ : state) {
        for (std::size_t k = 0; k < y.size(); ++k) {
            double s = 0.0;
            for (std::size_t j = 0; j + k < y.size(); ++j) {
                s += double(y[j]) * y[j + k];
            }
            c[k] = s;
        }
        benchmark::DoNotOptimize(c.data());
    }
}

constexpr int REPS = 15;

BENCHMARK(BM_DetectorLowE)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(REPS)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_DetectorSine)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(REPS)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_DetectorNoisyStream)
    ->Arg(25)
    ->Arg(19)
    ->Arg(12)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(REPS)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_DetectorSilence)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(REPS)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_CallbackPath)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(REPS)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_AutocorrelationFft)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(REPS)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_AutocorrelateOneOff)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(REPS)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_AutocorrelationDirect)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
