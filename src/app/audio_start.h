#pragma once

#include "audio/device_scan.h"
#include "audio/portaudio_session.h"

#include <QObject>

#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace tonkelo {

class TerminationWatch;

// What starting the audio library yields: the library kept open, and its
// device list as it was read at the start.
struct AudioStartResult {
    std::unique_ptr<PortAudioSession> session;
    DeviceScan devices;
};

// Starts PortAudio and reads its devices on a thread of its own: a sound
// server that stopped answering holds that thread, never the GUI's. `done`
// comes on the thread that made the object, once the start has returned.
class AudioStart : public QObject {
    Q_OBJECT

public:
    using Work = std::function<AudioStartResult()>;

    // Starts at once. The work is PortAudio's start by default; a test gives
    // its own.
    explicit AudioStart(Work work = start_portaudio, QObject* parent = nullptr);
    // Joins the thread if it has finished; one still held by the server is
    // left to the end of the process, and keeps its own state alive.
    ~AudioStart() override;
    AudioStart(const AudioStart&) = delete;
    AudioStart& operator=(const AudioStart&) = delete;

    bool is_done() const { return _done; }
    // The result, once `done` has come; taken once.
    AudioStartResult take_result();

    static AudioStartResult start_portaudio();

signals:
    void done();

private:
    void _on_finished();

    // Shared with the thread, which may outlive this object.
    struct Shared {
        std::mutex mutex;
        AudioStart* owner = nullptr; // null once the owner has gone
        AudioStartResult result;
    };
    std::shared_ptr<Shared> _shared;
    std::thread _thread;
    bool _done = false;
};

// How long the start may take before the user is told it waits for the
// sound server.
inline constexpr int START_NOTICE_AFTER_MS = 2000;

// Runs the event loop until the audio start is done, so the GUI never
// blocks on it. Once it has taken `notice_after_ms`, a small window named
// "start_notice" says so and offers to quit. Returns true when the start is
// done, false when the user chose to quit first (the notice's button or
// close, or a request to end, which wins whenever it comes).
bool wait_for_start(AudioStart& start, const TerminationWatch* termination,
                    int notice_after_ms = START_NOTICE_AFTER_MS);

} // namespace tonkelo
