#pragma once

#include <QString>

#include <memory>

namespace tonkelo {

// Keeps PortAudio initialised for as long as it lives, and the audio
// libraries' chatter off the terminal meanwhile. The program's entry owns
// one, so that the device list and every capture worker find the library
// ready. It knows which threads are inside PortAudio, where a sound server
// that stopped answering may hold them: the library is never shut down
// under one.
class PortAudioSession {
public:
    PortAudioSession();
    ~PortAudioSession();
    PortAudioSession(const PortAudioSession&) = delete;
    PortAudioSession& operator=(const PortAudioSession&) = delete;

    bool ok() const { return _error.isEmpty(); }
    // PortAudio's own text when initialising failed, else empty.
    QString error_text() const { return _error; }

    // Held by a thread for as long as it calls into PortAudio, where a
    // stalled server may keep it: from the library's start, and from a
    // capture worker's first call to its last.
    class Use {
    public:
        Use();
        ~Use();
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;
    };

    // Whether any thread of the process holds a Use now.
    static bool in_use();
    // Waits up to `wait_ms` for every Use to end; whether they have.
    static bool wait_until_unused(int wait_ms);

private:
    class ChatterQuiet;

    QString _error;
    std::unique_ptr<ChatterQuiet> _quiet;
};

} // namespace tonkelo
