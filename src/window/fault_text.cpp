#include "window/fault_text.h"

namespace tonkelo {

namespace {

QString sentence_for(AudioFault fault) {
    switch (fault) {
    case AudioFault::no_input:
        return QStringLiteral("nie znaleziono wejścia audio – podłącz gitarę lub wybierz inne "
                              "wejście");
    case AudioFault::server_silent:
        return QStringLiteral("serwer dźwięku nie odpowiada – poczekaj chwilę i kliknij START "
                              "ponownie");
    case AudioFault::server_lost:
        return QStringLiteral("serwer dźwięku przestał działać – uruchom go ponownie i kliknij "
                              "START");
    case AudioFault::interrupted:
        return QStringLiteral("nagrywanie zostało przerwane – sprawdź, czy wejście jest "
                              "podłączone, i kliknij START");
    case AudioFault::device_busy:
        return QStringLiteral("wejście jest zajęte lub niedostępne – zamknij inne programy "
                              "audio albo wybierz inne wejście");
    case AudioFault::bad_format:
        return QStringLiteral("wybrane wejście nie nagrywa w potrzebnym formacie – wybierz inne "
                              "wejście");
    case AudioFault::runaway:
        return QStringLiteral("wejście podaje dźwięk za szybko, jak uszkodzone urządzenie – "
                              "wybierz inne wejście");
    case AudioFault::other:
        break;
    }
    return QStringLiteral("nie udało się uruchomić wejścia audio – wybierz inne wejście i "
                          "spróbuj ponownie");
}

} // namespace

QString fault_text(AudioFault fault, const QString& detail) {
    const QString sentence = sentence_for(fault);
    return detail.isEmpty() ? sentence : sentence + QStringLiteral(" (") + detail + u')';
}

} // namespace tonkelo
