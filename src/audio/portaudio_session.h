#pragma once

#include <QString>

namespace tonkelo {

// Keeps PortAudio initialised for as long as it lives. The program's entry owns
// one, so that the device list and every capture worker find the library ready.
class PortAudioSession {
public:
    PortAudioSession();
    ~PortAudioSession();
    PortAudioSession(const PortAudioSession&) = delete;
    PortAudioSession& operator=(const PortAudioSession&) = delete;

    bool ok() const { return _error.isEmpty(); }
    // PortAudio's own text when initialising failed, else empty.
    QString error_text() const { return _error; }

private:
    QString _error;
};

} // namespace tonkelo
