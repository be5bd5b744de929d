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
// BUFFER_FRAMES frames as exactly one signal. Three threads take part:
//
// - The thread that owns it (the GUI thread) constructs it, calls start() and
//   stop(), and waits for it. The object lives there, so queued connections
//   deliver its signals there.
// - Its own thread runs run() and never touches a sample: it opens and starts
//   the stream, then wakes every 50 ms to look at the stop flag, at whether
//   the stream is alive and at whether blocks, once they came, still arrive,
//   and no faster than a live input gives them, and finally stops and
//   closes the stream. It emits failed(). When the stream stops or stalls, a
//   short-lived thread beside it opens the device once more, to tell a lost
//   server from a stalled one.
// - PortAudio's callback thread runs _callback() once per block: a
//   BlockProcessor's work and the emission of pitch_detected() or silence().
//   It never locks, logs or plans, and allocates only the block.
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
