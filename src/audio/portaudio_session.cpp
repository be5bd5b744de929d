#include "audio/portaudio_session.h"

#include "audio/audio_error.h"
#include "audio/capture_session.h"

#include <portaudio.h>

namespace tonkelo {

PortAudioSession::PortAudioSession() {
    const PaError err = Pa_Initialize();
    if (err != paNoError) {
        _error = portaudio_error_text(err);
    }
}

PortAudioSession::~PortAudioSession() {
    // Terminating under a worker stuck on a stalled server would hang too, or
    // pull the library out from under it; the process is ending anyway.
    if (ok() && !CaptureSession::workers_in_portaudio()) {
        Pa_Terminate();
    }
}

} // namespace tonkelo
