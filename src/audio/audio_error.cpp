#include "audio/audio_error.h"

#include <portaudio.h>

namespace tonkelo {

AudioFault fault_for(int pa_error, bool streaming) {
    switch (pa_error) {
    case paInvalidDevice:
        return AudioFault::no_input;
    case paDeviceUnavailable:
        // ALSA says this both of a busy device and of one that vanished
        // before it was opened.
        return AudioFault::device_busy;
    case paBadIODeviceCombination: // what the ALSA layer says once the server is gone
        return AudioFault::server_lost;
    case paTimedOut:
        return AudioFault::server_silent;
    case paUnanticipatedHostError:
        // A source removed under a running stream; before it runs, one that
        // cannot be opened.
        return streaming ? AudioFault::interrupted : AudioFault::device_busy;
    case paInvalidChannelCount:
    case paInvalidSampleRate:
    case paSampleFormatNotSupported:
    case paIncompatibleHostApiSpecificStreamInfo:
        return AudioFault::bad_format;
    default:
        return streaming ? AudioFault::interrupted : AudioFault::other;
    }
}

AudioFault fault_for_missing_device(bool default_input) {
    return default_input ? AudioFault::no_server : AudioFault::no_input;
}

QString portaudio_error_text(int pa_error) {
    QString text = QString::fromUtf8(Pa_GetErrorText(pa_error));
    if (pa_error == paUnanticipatedHostError) {
        if (const PaHostErrorInfo* info = Pa_GetLastHostErrorInfo();
            info && info->errorText && info->errorText[0] != '\0') {
            text += QStringLiteral(": ") + QString::fromUtf8(info->errorText);
        }
    }
    return text;
}

} // namespace tonkelo
