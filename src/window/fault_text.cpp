#include "window/fault_text.h"

namespace tonkelo {

QString fault_sentence(AudioFault fault) {
    // Each fits the status line of a window at its least width, in the
    // widest of the common sans-serif fonts (DejaVu Sans).
    switch (fault) {
    case AudioFault::no_input:
        return QStringLiteral("brak wejścia – podłącz gitarę lub wybierz inne");
    case AudioFault::no_server:
        // The device list is made as the program starts.
        return QStringLiteral("brak serwera dźwięku – uruchom go i znów Tonkelo");
    case AudioFault::server_silent:
        return QStringLiteral("serwer dźwięku nie odpowiada – kliknij START");
    case AudioFault::server_lost:
        return QStringLiteral("brak serwera dźwięku – uruchom go i kliknij START");
    case AudioFault::interrupted:
        return QStringLiteral("wejście odłączone – podłącz je i kliknij START");
    case AudioFault::device_busy:
        return QStringLiteral("wejście zajęte lub niedostępne – wybierz inne");
    case AudioFault::bad_format:
        return QStringLiteral("nieobsługiwany format wejścia – wybierz inne");
    case AudioFault::runaway:
        return QStringLiteral("wejście podaje dźwięk za szybko – wybierz inne");
    case AudioFault::other:
        break;
    }
    return QStringLiteral("nie udało się włączyć wejścia – wybierz inne");
}

QString bracketed(const QString& detail) {
    return u'(' + detail + u')';
}

QString fault_text(AudioFault fault, const QString& detail) {
    const QString sentence = fault_sentence(fault);
    // An empty detail yields the bare sentence rather than one ending in "()".
    return detail.isEmpty() ? sentence : sentence + u' ' + bracketed(detail);
}

} // namespace tonkelo
