#include "audio/portaudio_session.h"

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

QString portaudio_error_text(int error) {
    QString text = QString::fromUtf8(Pa_GetErrorText(error));
    if (error == paUnanticipatedHostError) {
        if (const PaHostErrorInfo* info = Pa_GetLastHostErrorInfo();
            info && info->errorText && info->errorText[0] != '\0') {
            text += QStringLiteral(": ") + QString::fromUtf8(info->errorText);
        }
    }
    return text;
}

} // namespace tonkelo
