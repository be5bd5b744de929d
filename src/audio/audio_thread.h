#pragma once

#include "audio/audio_block.h"
#include "audio/audio_error.h"
#include "audio/capture_format.h"

#include <QString>
#include <QThread>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>

struct PaStreamCallbackTimeInfo;
struct PaStreamParameters;
using PaStream = void;

namespace tonkelo {

class BlockProcessor;

// Capture worker for one start: holds one PortAudio input stream open until
// it is stopped or the stream fails, and reports every block of
// BUFFER_FRAMES frames as exactly one signal. The GUI thread makes, starts
// and stops it and receives its signals, queued; its own thread only opens,
// watches and closes the stream; PortAudio's callback thread does each
// block's work and never locks, logs or plans, as a real-time thread must
// (docs/how-it-works.md tells the three threads).
//
// Use CaptureSession rather than a bare worker: it watches for the first
// block, which a worker held in opening its stream cannot, and keeps the
// workers that a stalled audio server keeps from ending.
class AudioThread : public QThread {
    Q_OBJECT

public:
    // An empty index means PortAudio's default input device.
    explicit AudioThread(std::optional<int> device_index = std::nullopt, QObject* parent = nullptr);
    // Stops and waits: destroy a worker only once its thread has ended.
    ~AudioThread() override;

    // Asks the run to end and returns at once; safe from any thread, and
    // effective even before run() has begun.
    void stop();

signals:
    // Emitted on PortAudio's callback thread, one of the two per block.
    void pitch_detected(double freq, tonkelo::AudioBlock block);
    void silence(tonkelo::AudioBlock block);
    // Emitted on the worker's thread, at most once, after which the run ends:
    // the stream could not be opened or started, it died, it stopped
    // delivering blocks while claiming to run (a stalled audio server), or
    // it ran away.
    // `detail` is the audio library's own text, for a bug report.
    void failed(tonkelo::AudioFault fault, QString detail);

protected:
    void run() override;

private:
    void _capture();
    // The watch over a started stream, until a stop or a fault.
    void _watch(PaStream* stream, const PaStreamParameters& params);
    // Whether the audio server behind the device is gone, asked at most once.
    bool _server_gone(const PaStreamParameters& params);
    static int _forward_callback(const void* input, void* output, unsigned long frames,
                                 const PaStreamCallbackTimeInfo* time_info,
                                 unsigned long status_flags, void* user_data);
    void _callback(const float* input, unsigned long frames);

    std::optional<int> _device;
    // The one flag shared between the threads: raised by stop(), read by
    // run(), so that a stop that comes before the run begins is never lost.
    std::atomic<bool> _stop_requested{false};
    // Made by run() before the stream starts, so that no callback plans or
    // allocates for it; used by the callback only.
    std::unique_ptr<BlockProcessor> _processor;
    // Counted by the callback, watched by run() to notice a stream that
    // stalls or runs away.
    std::atomic<std::uint32_t> _blocks{0};
    // Set by run(): the count beyond which the callback only counts.
    std::atomic<std::uint32_t> _block_cap{0};
    // The check of the device after a stall, which may hang with the server.
    std::thread _probe;
};

} // namespace tonkelo
