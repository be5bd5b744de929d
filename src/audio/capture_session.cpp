/*
 * Hands the current worker's results to the receiver and follows each stopped worker to its end.
 * Every start gets its own number, and a queued signal counts only while its number is current. A
 * stop, a failure, a late first block and an unannounced finish all go through _let_go(), which
 * moves the worker to a list; its finished signal takes it off again.
 */
#include "audio/capture_session.h"

#include "audio/audio_thread.h"
#include "audio/capture_limits.h"
#include "audio/portaudio_session.h"

#include <algorithm>

namespace tonkelo {

CaptureSession::CaptureSession(Results results, QObject* parent)
    : QObject(parent)
    , _results(std::move(results)) {
    _first_block.setSingleShot(true);
    _first_block.setInterval(FIRST_BLOCK_MS);
    connect(&_first_block, &QTimer::timeout, this, &CaptureSession::_on_first_block_late);
}

CaptureSession::~CaptureSession() {
    _let_go();
    // With no thread left inside PortAudio every worker's run is over, and
    // waiting for its thread to end waits for nothing outside the process.
    const bool all_out = !PortAudioSession::in_use();
    for (LetGo& entry : _let_go_workers) {
        if (all_out || entry.worker->isFinished()) {
            continue;
        }
        // The thread leaves both the unique_ptr and its parent, as either would delete it while it
        // still runs.
        AudioThread* worker = entry.worker.release();
        worker->setParent(nullptr);
        connect(worker, &QThread::finished, worker, &QObject::deleteLater);
        // A thread that finished before the connect above has already sent its signal, so it is
        // deleted here.
        if (worker->isFinished()) {
            delete worker;
        }
    }
}

void CaptureSession::start(std::optional<int> device) {
    stop();
    _worker = std::make_unique<AudioThread>(device, this);
    _worker->setObjectName(QStringLiteral("worker"));
    // Counts from 1, as 0 means no capture. After start, stop, start the current number is 2, and
    // a block still queued from worker 1 is dropped.
    const std::uint64_t id = ++_last_id;
    _current = id;
    // Queued from the worker's threads to this one; the context is the
    // session, so that nothing queued outlives it.
    connect(_worker.get(), &AudioThread::pitch_detected, this,
            [this, id](double freq, const AudioBlock& block) {
                if (id == _current) {
                    _first_block.stop();
                    _results.pitch(freq, block);
                }
            });
    connect(_worker.get(), &AudioThread::silence, this, [this, id](const AudioBlock& block) {
        if (id == _current) {
            _first_block.stop();
            _results.silence(block);
        }
    });
    connect(_worker.get(), &AudioThread::failed, this,
            [this, id](AudioFault fault, const QString& detail) {
                if (id == _current) {
                    _on_failed(fault, detail);
                }
            });
    connect(_worker.get(), &QThread::finished, this, [this, id] { _on_finished(id); });
    // Armed before the worker runs, so that opening the stream counts towards the limit.
    _first_block.start();
    _worker->start();
}

void CaptureSession::stop() {
    _let_go();
}

void CaptureSession::_on_failed(AudioFault fault, const QString& detail) {
    // Comes before the signal, so that a receiver can call start() from its slot.
    _let_go();
    emit failed(fault, detail);
}

void CaptureSession::_on_first_block_late() {
    _let_go();
    emit failed(AudioFault::server_silent,
                QStringLiteral("no input for %1 ms after start").arg(FIRST_BLOCK_MS));
}

void CaptureSession::_let_go() {
    _first_block.stop();
    const std::uint64_t id = _current;
    _current = 0;
    if (!_worker) {
        return;
    }
    _worker->stop();
    _worker->setObjectName(QString());
    _let_go_workers.push_back({id, std::move(_worker)});
    // With no first block, a worker is let go at 5000 ms and marked held at 6000 ms if still
    // listed.
    QTimer::singleShot(STOP_MS, this, [this, id] { _on_stop_late(id); });
}

void CaptureSession::_on_stop_late(std::uint64_t id) {
    for (LetGo& entry : _let_go_workers) {
        if (entry.id == id) {
            entry.held = true;
        }
    }
}

void CaptureSession::_on_finished(std::uint64_t id) {
    // A worker that ended without reporting a failure is still current; listing it first lets the
    // code below serve both cases.
    if (id == _current) {
        _let_go();
    }
    const auto entry = std::find_if(_let_go_workers.begin(), _let_go_workers.end(),
                                    [id](const LetGo& e) { return e.id == id; });
    if (entry == _let_go_workers.end()) {
        return;
    }
    const bool was_held = entry->held;
    _let_go_workers.erase(entry);
    if (was_held) {
        // Said once: the others it held come back with it.
        for (LetGo& other : _let_go_workers) {
            other.held = false;
        }
        emit server_answered();
    }
}

} // namespace tonkelo
