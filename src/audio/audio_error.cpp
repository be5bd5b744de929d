#include "audio/audio_error.h"

#include <portaudio.h>

namespace tonkelo {

AudioFault fault_for(int pa_error) {
    switch (pa_error) {
    case paInvalidDevice:
        return AudioFault::no_input;
    case paDeviceUnavailable:
        // ALSA says this both of a busy device and of one that vanished
        // before it was opened.
        return AudioFault::device_busy;
    case paBadIODeviceCombination: // what the ALSA layer says once the server is gone
    case paTimedOut:
        return AudioFault::server_silent;
    case paUnanticipatedHostError: // a source removed under a running stream
        return AudioFault::device_lost;
    case paInvalidChannelCount:
    case paInvalidSampleRate:
    case paSampleFormatNotSupported:
    case paIncompatibleHostApiSpecificStreamInfo:
        return AudioFault::bad_format;
    default:
        return AudioFault::other;
    }
}

namespace {

QString sentence_for(AudioFault fault) {
    switch (fault) {
    case AudioFault::no_input:
        return QStringLiteral("nie znaleziono wejścia audio – podłącz gitarę lub wybierz inne "
                              "wejście");
    case AudioFault::server_silent:
        return QStringLiteral("serwer dźwięku nie odpowiada – poczekaj chwilę i kliknij START "
                              "ponownie");
    case AudioFault::device_lost:
        return QStringLiteral("nagrywanie zostało przerwane – sprawdź, czy wejście jest "
                              "podłączone, i kliknij START");
    case AudioFault::device_busy:
        return QStringLiteral("wejście jest zajęte lub niedostępne – zamknij inne programy "
                              "audio albo wybierz inne wejście");
    case AudioFault::bad_format:
        return QStringLiteral("wybrane wejście nie nagrywa w potrzebnym formacie – wybierz inne "
                              "wejście");
    case AudioFault::other:
        break;
    }
    return QStringLiteral("nie udało się uruchomić wejścia audio – wybierz inne wejście i "
                          "spróbuj ponownie");
}

} // namespace

QString fault_message(AudioFault fault, const QString& detail) {
    const QString sentence = sentence_for(fault);
    return detail.isEmpty() ? sentence : sentence + QStringLiteral(" (") + detail + u')';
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

QString portaudio_fault_message(int pa_error) {
    return fault_message(fault_for(pa_error), portaudio_error_text(pa_error));
}

} // namespace tonkelo
