#include "audio/audio_thread.h"

#include "audio/audio_error.h"
#include "audio/block_processing.h"
#include "pitch/pitch_detector.h"

#include <portaudio.h>

#include <span>

namespace tonkelo {

namespace {

constexpr int POLL_MS = 50;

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

void AudioThread::run() {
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

    // FFTW plans a block length once, which takes far longer than a block
    // lasts: do it here, not in the first callback.
    prepare_autocorrelate(BUFFER_FRAMES);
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
    PaError err = Pa_OpenStream(&stream, &params, nullptr, SAMPLE_RATE, BUFFER_FRAMES, paNoFlag,
                                &AudioThread::_forward_callback, this);
    if (err != paNoError) {
        emit failed(portaudio_fault_message(err));
        return;
    }
    err = Pa_StartStream(stream);
    if (err != paNoError) {
        emit failed(portaudio_fault_message(err));
        Pa_CloseStream(stream);
        return;
    }

    while (_running.load()) {
        const PaError active = Pa_IsStreamActive(stream);
        if (active != 1) {
            // The device went away or the audio server died under us.
            emit failed(active < 0 ? portaudio_fault_message(active)
                                   : fault_message(AudioFault::device_lost,
                                                   QStringLiteral("stream stopped")));
            Pa_AbortStream(stream);
            Pa_CloseStream(stream);
            return;
        }
        Pa_Sleep(POLL_MS);
    }

    Pa_StopStream(stream);
    Pa_CloseStream(stream);
}

int AudioThread::_forward_callback(const void* input, void*, unsigned long frames,
                                   const PaStreamCallbackTimeInfo*, unsigned long,
                                   void* user_data) {
    static_cast<AudioThread*>(user_data)->callback(static_cast<const float*>(input), frames);
    return paContinue;
}

void AudioThread::callback(const float* input, unsigned long frames) {
    // The only allocation here: the block that travels with the signal.
    AudioBlock block(static_cast<qsizetype>(frames), 0.0f);
    if (input) {
        const int channel = louder_channel(input, frames, _channels);
        copy_channel(input, _channels, channel, std::span<float>(block.data(), block.size()));
    }
    const double freq =
        autocorrelate(std::span<const float>(block.constData(), block.size()), SAMPLE_RATE);
    if (is_pitch_in_range(freq)) {
        emit pitch_detected(freq, block);
    } else {
        emit silence(block);
    }
}

} // namespace tonkelo
