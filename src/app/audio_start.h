#pragma once

#include "audio/device_scan.h"
#include "audio/portaudio_session.h"

#include <QObject>

#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace tonkelo {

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

} // namespace tonkelo
