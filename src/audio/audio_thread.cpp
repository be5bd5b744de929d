#include "audio/audio_thread.h"

#include "audio/block_processing.h"
#include "audio/capture_limits.h"
#include "audio/portaudio_session.h"

#include <portaudio.h>

#include <QElapsedTimer>

#include <chrono>
#include <future>
#include <mutex>

namespace tonkelo {

namespace {

// Blocks in a second from a device more than four times faster than real
// time (21.5 a second): a broken one, never a live input.
constexpr std::uint32_t RUNAWAY_BLOCKS_PER_S = 4 * SAMPLE_RATE / BUFFER_FRAMES;

// PortAudio keeps its open streams in one unguarded list, and a worker that
// was let go may still be closing its stream while the next one opens.
std::mutex& stream_list_mutex() {
    static std::mutex mutex;
    return mutex;
}

const int audio_block_type_id = qRegisterMetaType<AudioBlock>("tonkelo::AudioBlock");
const int audio_fault_type_id = qRegisterMetaType<AudioFault>("tonkelo::AudioFault");

} // namespace

AudioThread::AudioThread(std::optional<int> device_index, QObject* parent)
    : QThread(parent)
    , _device(device_index) {
    (void)audio_block_type_id;
    (void)audio_fault_type_id;
}

AudioThread::~AudioThread() {
    stop();
    wait();
}

void AudioThread::stop() {
    _stop_requested.store(true);
}

void AudioThread::run() {
    const PortAudioSession::Use use;
    _capture();
}

void AudioThread::_capture() {
    if (_stop_requested.load()) {
        return;
    }

    // The one check of the device index. PortAudio's default is -1 when there
    // is no input device at all, which Pa_OpenStream would only call invalid.
    const PaDeviceIndex count = Pa_GetDeviceCount();
    if (count < 0) {
        emit failed(fault_for(count), portaudio_error_text(count));
        return;
    }
    const PaDeviceIndex device = _device ? *_device : Pa_GetDefaultInputDevice();
    if (device < 0 || device >= count) {
        emit failed(fault_for_missing_device(!_device),
                    _device ? QString::fromUtf8(Pa_GetErrorText(paInvalidDevice))
                            : QStringLiteral("no default input device"));
        return;
    }
    const PaDeviceInfo* info = Pa_GetDeviceInfo(device);

    // Planning the transforms takes far longer than a block lasts, and the
    // callback may allocate nothing but its block: both happen here.
    _processor = std::make_unique<BlockProcessor>(SAMPLE_RATE, BUFFER_FRAMES,
                                                  info ? info->maxInputChannels : 1);
    if (_stop_requested.load()) {
        return;
    }

    PaStreamParameters params{};
    params.device = device;
    params.channelCount = _processor->channels();
    params.sampleFormat = paFloat32;
    params.hostApiSpecificStreamInfo = nullptr;
    params.suggestedLatency = info ? info->defaultLowInputLatency : 0.0;

    _block_cap.store(RUNAWAY_BLOCKS_PER_S, std::memory_order_relaxed);
    PaStream* stream = nullptr;
    PaError err = paNoError;
    {
        const std::lock_guard lock(stream_list_mutex());
        err = Pa_OpenStream(&stream, &params, nullptr, SAMPLE_RATE, BUFFER_FRAMES, paNoFlag,
                            &AudioThread::_forward_callback, this);
    }
    if (err != paNoError) {
        emit failed(fault_for(err), portaudio_error_text(err));
        return;
    }
    err = Pa_StartStream(stream);
    if (err != paNoError) {
        emit failed(fault_for(err), portaudio_error_text(err));
        const std::lock_guard lock(stream_list_mutex());
        Pa_CloseStream(stream);
        return;
    }

    _watch(stream, params);
    if (_probe.joinable()) {
        _probe.join();
    }
}

void AudioThread::_watch(PaStream* stream, const PaStreamParameters& params) {
    const auto close = [stream] {
        const std::lock_guard lock(stream_list_mutex());
        Pa_CloseStream(stream);
    };
    // Reports first, then aborts: on a stalled server the abort itself may
    // hang until the server resumes, and the window need not wait for that.
    const auto fail_and_abort = [&](AudioFault fault, const QString& detail) {
        emit failed(fault, detail);
        Pa_AbortStream(stream);
        close();
    };
    std::uint32_t seen = _blocks.load(std::memory_order_relaxed);
    QElapsedTimer since_block;
    since_block.start();
    // Blocks are counted over spans of at least a second; the callback does
    // no work beyond a runaway span's worth in each.
    std::uint32_t span_start = seen;
    QElapsedTimer span;
    span.start();
    while (!_stop_requested.load()) {
        const PaError active = Pa_IsStreamActive(stream);
        if (active != 1) {
            const bool server_gone = _server_gone(params);
            const AudioFault fault = server_gone  ? AudioFault::server_lost
                                     : active < 0 ? fault_for(active, true)
                                                  : AudioFault::interrupted;
            fail_and_abort(fault, active < 0 ? portaudio_error_text(active)
                                  : server_gone
                                      ? QStringLiteral("stream stopped: the device no longer opens")
                                      : QStringLiteral("stream stopped"));
            return;
        }
        const std::uint32_t blocks = _blocks.load(std::memory_order_relaxed);
        if (blocks != seen) {
            seen = blocks;
            since_block.restart();
        } else if (const qint64 quiet = since_block.elapsed(); blocks != 0 && quiet >= STALL_MS) {
            // The first block is CaptureSession's to wait for.
            // A server that died may leave its stream running without data,
            // as one that stalled does.
            fail_and_abort(_server_gone(params) ? AudioFault::server_lost
                                                : AudioFault::server_silent,
                           QStringLiteral("no input for %1 ms").arg(quiet));
            return;
        }
        if (const qint64 span_ms = span.elapsed(); span_ms >= 1000) {
            const std::uint32_t delivered = blocks - span_start;
            if (delivered > RUNAWAY_BLOCKS_PER_S * span_ms / 1000) {
                fail_and_abort(AudioFault::runaway,
                               QStringLiteral("%1 blocks in %2 ms").arg(delivered).arg(span_ms));
                return;
            }
            span_start = blocks;
            span.restart();
            _block_cap.store(blocks + RUNAWAY_BLOCKS_PER_S, std::memory_order_relaxed);
        }
        Pa_Sleep(POLL_MS);
    }

    Pa_StopStream(stream);
    close();
}

bool AudioThread::_server_gone(const PaStreamParameters& params) {
    // Opening the device once more tells: a server that is gone refuses at
    // once, one that stalled never answers. The check may hang as long as
    // the server stalls, so it runs beside this thread and is waited for
    // briefly; run() joins it before it ends.
    if (_probe.joinable()) {
        return false;
    }
    std::promise<PaError> promise;
    std::future<PaError> answer = promise.get_future();
    _probe = std::thread([params, promise = std::move(promise)]() mutable {
        promise.set_value(Pa_IsFormatSupported(&params, nullptr, SAMPLE_RATE));
    });
    return answer.wait_for(std::chrono::milliseconds(PROBE_MS)) == std::future_status::ready &&
           fault_for(answer.get()) == AudioFault::server_lost;
}

int AudioThread::_forward_callback(const void* input, void*, unsigned long frames,
                                   const PaStreamCallbackTimeInfo*, unsigned long,
                                   void* user_data) {
    static_cast<AudioThread*>(user_data)->_callback(static_cast<const float*>(input), frames);
    return paContinue;
}

void AudioThread::_callback(const float* input, unsigned long frames) {
    // A device running away would flood the window with blocks until the
    // worker's thread stops it: beyond a runaway second's worth, only count.
    const std::uint32_t count = _blocks.fetch_add(1, std::memory_order_relaxed) + 1;
    if (count > _block_cap.load(std::memory_order_relaxed)) {
        return;
    }
    BlockReading reading = _processor->process(input, frames);
    if (reading.freq) {
        emit pitch_detected(*reading.freq, std::move(reading.block));
    } else {
        emit silence(std::move(reading.block));
    }
}

} // namespace tonkelo
