#include "audio/portaudio_session.h"

#include "audio/audio_error.h"
#include "audio/audio_thread.h"

#include <portaudio.h>

namespace tonkelo {

PortAudioSession::PortAudioSession() {
    const PaError err = Pa_Initialize();
    if (err != paNoError) {
        _error = portaudio_error_text(err);
    }
}

PortAudioSession::~PortAudioSession() {
    // A worker stuck in PortAudio on a server that stopped answering would
    // hang the termination too, or be pulled out from under; the process is
    // ending, so leave the library as it is.
    if (ok() && AudioThread::runs_in_progress() == 0) {
        Pa_Terminate();
    }
}

} // namespace tonkelo
