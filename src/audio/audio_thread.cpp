#include "audio/audio_thread.h"

#include "audio/audio_error.h"
#include "audio/block_processing.h"
#include "pitch/pitch_detector.h"

#include <portaudio.h>

#include <QElapsedTimer>

#include <mutex>
#include <span>

namespace tonkelo {

namespace {

constexpr int POLL_MS = 50;
// A running stream that delivers nothing for this long has stalled: its server
// or device stopped answering. The first block may take longer: a server
// resumes a suspended source before it hands out data.
constexpr qint64 STALL_MS = 1000;
constexpr qint64 FIRST_BLOCK_MS = 3000;

// PortAudio keeps its open streams in one unguarded list, and a worker that
// was let go may still be closing its stream while the next one opens.
std::mutex& stream_list_mutex() {
    static std::mutex mutex;
    return mutex;
}

std::atomic<int> runs{0};

const int audio_block_type_id = qRegisterMetaType<AudioBlock>("tonkelo::AudioBlock");

} // namespace

AudioThread::AudioThread(std::optional<int> device_index, QObject* parent)
    : QThread(parent)
    , _device(device_index) {
    (void)audio_block_type_id;
}

AudioThread::~AudioThread() {
    stop();
    wait();
}

void AudioThread::stop() {
    // Both stores are ordered after run()'s raise of the flag or seen by its
    // check right after it, so a stop that comes first is never lost.
    _stop_requested.store(true);
    _running.store(false);
}

int AudioThread::runs_in_progress() {
    return runs.load();
}

void AudioThread::run() {
    ++runs;
    _capture();
    --runs;
}

void AudioThread::_capture() {
    _running.store(true);
    if (_stop_requested.load()) {
        _running.store(false);
    }
    if (!_running.load()) {
        return;
    }

    // The one check of the device index. PortAudio's default is -1 when there
    // is no input device at all, which Pa_OpenStream would only call invalid.
    const PaDeviceIndex count = Pa_GetDeviceCount();
    if (count < 0) {
        emit failed(portaudio_fault_message(count));
        return;
    }
    const PaDeviceIndex device = _device ? *_device : Pa_GetDefaultInputDevice();
    if (device < 0 || device >= count) {
        emit failed(fault_message(AudioFault::no_input,
                                  _device ? QString::fromUtf8(Pa_GetErrorText(paInvalidDevice))
                                          : QStringLiteral("no default input device")));
        return;
    }
    const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
    _channels = info ? stream_channel_count(info->maxInputChannels) : 1;

    // Planning the transforms takes far longer than a block lasts, and the
    // callback may allocate nothing but its block: both happen here.
    _detector = std::make_unique<PitchDetector>(SAMPLE_RATE, BUFFER_FRAMES);
    if (!_running.load()) {
        return;
    }

    PaStreamParameters params{};
    params.device = device;
    params.channelCount = _channels;
    params.sampleFormat = paFloat32;
    params.hostApiSpecificStreamInfo = nullptr;
    params.suggestedLatency = info ? info->defaultLowInputLatency : 0.0;

    PaStream* stream = nullptr;
    PaError err = paNoError;
    {
        const std::lock_guard lock(stream_list_mutex());
        err = Pa_OpenStream(&stream, &params, nullptr, SAMPLE_RATE, BUFFER_FRAMES, paNoFlag,
                            &AudioThread::_forward_callback, this);
    }
    if (err != paNoError) {
        emit failed(portaudio_fault_message(err));
        return;
    }
    const auto close = [stream] {
        const std::lock_guard lock(stream_list_mutex());
        Pa_CloseStream(stream);
    };
    err = Pa_StartStream(stream);
    if (err != paNoError) {
        emit failed(portaudio_fault_message(err));
        close();
        return;
    }

    // Reports first, then aborts: on a stalled server the abort itself may
    // hang until the server resumes, and the window need not wait for that.
    const auto fail_and_abort = [&](const QString& message) {
        emit failed(message);
        Pa_AbortStream(stream);
        close();
    };
    std::uint32_t seen = _blocks.load(std::memory_order_relaxed);
    QElapsedTimer since_block;
    since_block.start();
    while (_running.load()) {
        const PaError active = Pa_IsStreamActive(stream);
        if (active != 1) {
            // The device went away or the audio server died under us.
            fail_and_abort(active < 0 ? portaudio_fault_message(active)
                                      : fault_message(AudioFault::device_lost,
                                                      QStringLiteral("stream stopped")));
            return;
        }
        const std::uint32_t blocks = _blocks.load(std::memory_order_relaxed);
        if (blocks != seen) {
            seen = blocks;
            since_block.restart();
        } else if (since_block.elapsed() >= (blocks == 0 ? FIRST_BLOCK_MS : STALL_MS)) {
            fail_and_abort(
                fault_message(AudioFault::server_silent,
                              QStringLiteral("no input for %1 ms").arg(since_block.elapsed())));
            return;
        }
        Pa_Sleep(POLL_MS);
    }

    Pa_StopStream(stream);
    close();
}

int AudioThread::_forward_callback(const void* input, void*, unsigned long frames,
                                   const PaStreamCallbackTimeInfo*, unsigned long,
                                   void* user_data) {
    static_cast<AudioThread*>(user_data)->callback(static_cast<const float*>(input), frames);
    return paContinue;
}

void AudioThread::callback(const float* input, unsigned long frames) {
    _blocks.fetch_add(1, std::memory_order_relaxed);
    // The only allocation here: the block that travels with the signal.
    AudioBlock block(static_cast<qsizetype>(frames), 0.0f);
    if (input) {
        const int channel = louder_channel(input, frames, _channels);
        copy_channel(input, _channels, channel, std::span<float>(block.data(), block.size()));
    }
    const double freq = _detector->detect(std::span<const float>(block.constData(), block.size()));
    if (is_pitch_in_range(freq)) {
        emit pitch_detected(freq, block);
    } else {
        emit silence(block);
    }
}

} // namespace tonkelo
