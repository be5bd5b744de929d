// Timings of the display on the offscreen platform: one tick of a meter shown
// on the card, the repaint it asks for included, one block shown by the
// strip, and one pitch block applied to a shown window, its repaints
// included; the blocks are clean ones and those a broken device sends. Qt may split a large fill
// across threads of its own, so the times are wall time, with the CPU time of the whole process
// beside them. Each is repeated; the median of the repetitions is the figure to quote.

#include "audio/audio_block.h"
#include "audio/capture_format.h"
#include "audio/portaudio_session.h"
#include "widgets/meter_widget.h"
#include "widgets/waveform_widget.h"
#include "window/tuner_window.h"
#include "window/window_sheets.h"

#include <QApplication>
#include <QFrame>
#include <QTimer>
#include <QTimerEvent>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

namespace {

using namespace tonkelo;

// One application for all display benchmarks, made when the first one runs. It
// is never destroyed: at exit, after main, Qt's own globals may already be gone.
void ensure_application() {
    static int argc = 1;
    static char name[] = "tonkelo-bench";
    static char* argv[] = {name, nullptr};
    if (QApplication::instance() == nullptr) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        new QApplication(argc, argv);
        QApplication::setStyle(QStringLiteral("Fusion"));
    }
}

// A meter shown on the card, as in the window.
struct MeterOnCard {
    QFrame card;
    MeterWidget* meter = new MeterWidget;

    MeterOnCard() {
        card.setStyleSheet(style::card_sheet());
        auto* layout = new QVBoxLayout(&card);
        layout->addWidget(meter);
        card.resize(430, 250);
        card.show();
        QApplication::processEvents();
    }
    // One step of the needle and the repaint it asks for: a tick of the
    // meter's own timer, as the event loop delivers it.
    void tick() {
        QTimerEvent event(timer->timerId());
        QCoreApplication::sendEvent(timer, &event);
        QApplication::processEvents();
    }
    QTimer* timer = meter->findChild<QTimer*>();
};

void BM_MeterFrameStill(benchmark::State& state) {
    ensure_application();
    MeterOnCard m;
    m.meter->set_cents(-12);
    for (int i = 0; i < 400; ++i) {
        m.tick();
    }
    for (auto _ : state) {
        m.tick();
    }
}

void BM_MeterFrameSwinging(benchmark::State& state) {
    ensure_application();
    MeterOnCard m;
    int step = 0;
    for (auto _ : state) {
        // Every few frames a new deviation, so that the needle never rests.
        if (step++ % 8 == 0) {
            m.meter->set_cents(step % 16 == 1 ? 20 : -20);
        }
        m.tick();
    }
}

AudioBlock guitar_block(double hz, double phase) {
    AudioBlock block(BUFFER_FRAMES);
    for (qsizetype i = 0; i < block.size(); ++i) {
        const double a = 2.0 * std::numbers::pi * hz * static_cast<double>(i) / SAMPLE_RATE + phase;
        block[i] = static_cast<float>(0.5 * std::sin(a) + 0.2 * std::sin(2.0 * a) +
                                      0.1 * std::sin(3.0 * a));
    }
    return block;
}

// Blocks a broken device may send: every 37th sample not a number, or noise
// far past full scale (as ALSA's null device gives, up to 1.5e17).
AudioBlock broken_block(bool nan, unsigned seed) {
    AudioBlock block = guitar_block(82.4, seed);
    std::uint32_t state = seed * 2654435761U + 1U;
    for (qsizetype i = 0; i < block.size(); ++i) {
        state = state * 1664525U + 1013904223U;
        if (nan) {
            if (i % 37 == 0) {
                block[i] = std::numeric_limits<float>::quiet_NaN();
            }
        } else {
            block[i] = 50.0f * (static_cast<float>(state >> 8) / 8388608.0f - 1.0f);
        }
    }
    return block;
}

// One block handed to a strip shown on the card, and its repaint: a low E
// (0), a block with NaNs in it (1), noise at ±50 (2).
void BM_WaveformBlock(benchmark::State& state) {
    ensure_application();
    QFrame card;
    card.setStyleSheet(style::card_sheet());
    auto* layout = new QVBoxLayout(&card);
    auto* strip = new WaveformWidget;
    layout->addWidget(strip);
    card.resize(510, 120);
    card.show();
    QApplication::processEvents();
    const int kind = static_cast<int>(state.range(0));
    const AudioBlock blocks[2] = {
        kind == 0 ? guitar_block(82.4, 0.0) : broken_block(kind == 1, 1),
        kind == 0 ? guitar_block(82.6, 1.0) : broken_block(kind == 1, 2),
    };
    int i = 0;
    for (auto _ : state) {
        strip->set_data(blocks[i++ % 2]);
        QApplication::processEvents();
    }
}

// The read-out of one block and the repaints it asks for: labels, meter goal,
// string buttons and waveform, in a window shown at its opening size; the
// blocks are clean A2s (0), or have NaNs in them (1), or are noise at ±50 (2).
void BM_PitchBlockOnWindow(benchmark::State& state) {
    ensure_application();
    const PortAudioSession portaudio;
    TunerWindow window;
    window.show();
    QApplication::processEvents();
    // Two slightly different A2s, so that texts, needle and line change each block.
    const int kind = static_cast<int>(state.range(0));
    const AudioBlock blocks[2] = {
        kind == 0 ? guitar_block(110.3, 0.0) : broken_block(kind == 1, 1),
        kind == 0 ? guitar_block(109.6, 1.0) : broken_block(kind == 1, 2),
    };
    const double freqs[2] = {110.3, 109.6};
    int i = 0;
    for (auto _ : state) {
        window.show_pitch(freqs[i % 2], blocks[i % 2]);
        QApplication::processEvents();
        ++i;
    }
}

constexpr int REPS = 15;

BENCHMARK(BM_MeterFrameStill)
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Repetitions(REPS)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_MeterFrameSwinging)
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Repetitions(REPS)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_WaveformBlock)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Repetitions(REPS)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_PitchBlockOnWindow)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Repetitions(REPS)
    ->ReportAggregatesOnly(true);

} // namespace
