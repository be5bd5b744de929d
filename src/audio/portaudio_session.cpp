#include "audio/portaudio_session.h"

#include "audio/audio_error.h"

#include <portaudio.h>

namespace tonkelo {

PortAudioSession::PortAudioSession() {
    const PaError err = Pa_Initialize();
    if (err != paNoError) {
        _error = portaudio_error_text(err);
    }
}

PortAudioSession::~PortAudioSession() {
    if (ok()) {
        Pa_Terminate();
    }
}

} // namespace tonkelo
