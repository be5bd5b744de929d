#include "audio/capture_session.h"

#include "audio/audio_thread.h"

#include <cstdio>
#include <cstdlib>

namespace tonkelo {

namespace {

// A worker that reported a failure is already on its way out.
constexpr int FAILED_WAIT_MS = 200;

} // namespace

CaptureSession::CaptureSession(QObject* parent)
    : QObject(parent) {
    _first_result.setSingleShot(true);
    connect(&_first_result, &QTimer::timeout, this, &CaptureSession::_on_first_result_late);
}

CaptureSession::~CaptureSession() {
    _let_go(STOP_WAIT_MS);
}

void CaptureSession::start(std::optional<int> device) {
    stop();
    _worker = std::make_unique<AudioThread>(device);
    auto* relay = new QObject(this);
    _relay = relay;
    // Queued from the worker's threads; a result delivered after its worker
    // was let go belongs to a capture that has ended.
    connect(_worker.get(), &AudioThread::pitch_detected, relay,
            [this, relay](double freq, const AudioBlock& block) {
                if (relay == _relay) {
                    _first_result.stop();
                    emit pitch_detected(freq, block);
                }
            });
    connect(_worker.get(), &AudioThread::silence, relay, [this, relay](const AudioBlock& block) {
        if (relay == _relay) {
            _first_result.stop();
            emit silence(block);
        }
    });
    connect(_worker.get(), &AudioThread::failed, relay,
            [this, relay](AudioFault fault, const QString& detail) {
                if (relay == _relay) {
                    _on_worker_failed(fault, detail);
                }
            });
    // The worker watches a running stream itself; one stuck before its
    // stream runs (opening it on a server that already stands still) cannot.
    _first_result.start(FIRST_RESULT_MS);
    _worker->start();
}

void CaptureSession::stop() {
    _let_go(STOP_WAIT_MS);
}

void CaptureSession::_on_worker_failed(AudioFault fault, const QString& detail) {
    _let_go(FAILED_WAIT_MS);
    emit failed(fault, detail);
}

void CaptureSession::_on_first_result_late() {
    _let_go(FAILED_WAIT_MS);
    emit failed(AudioFault::server_silent,
                QStringLiteral("no input for %1 ms after start").arg(FIRST_RESULT_MS));
}

void CaptureSession::_let_go(int wait_ms) {
    _first_result.stop();
    if (_relay) {
        // Later, as this may run inside one of its own deliveries.
        _relay->deleteLater();
        _relay = nullptr;
    }
    if (!_worker) {
        return;
    }
    _worker->stop();
    AudioThread* worker = _worker.release();
    // Connected before the wait, so that a worker ending during it is not
    // missed. Queued to this thread, and dropped if the worker goes first.
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    if (worker->wait(wait_ms)) {
        delete worker;
    }
}

bool CaptureSession::workers_in_portaudio() {
    return AudioThread::runs_in_progress() > 0;
}

void CaptureSession::leave_if_stuck(int status) {
    if (workers_in_portaudio()) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
}

} // namespace tonkelo
