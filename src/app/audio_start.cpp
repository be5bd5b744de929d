/*
 * Runs the given work on a separate thread and stores its result in a block that object and thread
 * own jointly. A queued call then sets the done flag and emits the signal on the object's own
 * thread, after which the result can be moved out.
 */
#include "app/audio_start.h"

#include <QMetaObject>

namespace tonkelo {

AudioStartResult AudioStart::start_portaudio() {
    AudioStartResult result;
    result.session = std::make_unique<PortAudioSession>();
    result.devices = scan_devices();
    return result;
}

AudioStart::AudioStart(Work work, QObject* parent)
    : QObject(parent)
    , _shared(std::make_shared<Shared>()) {
    _shared->owner = this;
    _thread = std::thread([shared = _shared, work = std::move(work)] {
        AudioStartResult result = work();
        // Locked only after the work has returned, so a start that hangs never makes the
        // destructor wait for this mutex.
        const std::lock_guard lock(shared->mutex);
        shared->result = std::move(result);
        if (shared->owner) {
            // Posted while the owner cannot go away; Qt drops the call if it
            // is destroyed before the call is delivered.
            QMetaObject::invokeMethod(shared->owner, &AudioStart::_on_finished,
                                      Qt::QueuedConnection);
        }
    });
}

AudioStart::~AudioStart() {
    {
        const std::lock_guard lock(_shared->mutex);
        _shared->owner = nullptr;
    }
    if (_done) {
        _thread.join();
    } else {
        _thread.detach();
    }
}

AudioStartResult AudioStart::take_result() {
    const std::lock_guard lock(_shared->mutex);
    return std::move(_shared->result);
}

void AudioStart::_on_finished() {
    _done = true;
    emit done();
}

} // namespace tonkelo
