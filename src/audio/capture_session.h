#pragma once

#include "audio/audio_block.h"
#include "audio/audio_error.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>
#include <optional>

namespace tonkelo {

class AudioThread;

// The one owner of capture. It runs one AudioThread at a time and keeps the
// time limits, so that its thread never waits long for the audio library: a
// stop waits at most STOP_WAIT_MS for the worker to end, a start that brings
// no result within FIRST_RESULT_MS is given up, and a worker that a stalled
// audio server keeps inside PortAudio is let go and destroyed once it ends.
// Results are re-emitted on the session's thread, and only those of the
// current capture: what a worker had queued before it was let go is dropped.
class CaptureSession : public QObject {
    Q_OBJECT

public:
    static constexpr int STOP_WAIT_MS = 1000;
    static constexpr int FIRST_RESULT_MS = 5000;

    explicit CaptureSession(QObject* parent = nullptr);
    ~CaptureSession() override;

    // Starts capture on a PortAudio device index, or on the default input
    // when `device` is empty; a capture still running is stopped first.
    void start(std::optional<int> device);
    // Ends the capture, if any; emits nothing.
    void stop();
    // From start() until stop() or failed().
    bool is_capturing() const { return _worker != nullptr; }
    // The current worker, or null; for tests that feed or watch it.
    AudioThread* worker() const { return _worker.get(); }

    // Whether a worker of any session is still inside PortAudio. PortAudio
    // must not be terminated under one.
    static bool workers_in_portaudio();
    // For the end of the program. A worker still inside PortAudio now is
    // stuck on an audio server that stopped answering, which may never
    // resume, and neither PortAudio nor Qt can be shut down under it: then
    // the process ends here at once with `status`. Otherwise returns.
    static void leave_if_stuck(int status);

signals:
    void pitch_detected(double freq, tonkelo::AudioBlock block);
    void silence(tonkelo::AudioBlock block);
    // The capture ended by itself; `detail` is the audio library's own text.
    void failed(tonkelo::AudioFault fault, QString detail);

private:
    void _on_worker_failed(AudioFault fault, const QString& detail);
    void _on_first_result_late();
    // Drops the worker's queued results and waits up to `wait_ms` for it to
    // end: destroyed at once if it has, else as soon as it does.
    void _let_go(int wait_ms);

    std::unique_ptr<AudioThread> _worker;
    // Receives the current worker's queued results; replaced when the worker
    // is let go, so that results still queued to the old one are dropped.
    QObject* _relay = nullptr;
    QTimer _first_result;
};

} // namespace tonkelo
