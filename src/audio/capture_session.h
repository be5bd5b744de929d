#pragma once

#include "audio/audio_block.h"
#include "audio/audio_error.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tonkelo {

class AudioThread;

// The one owner of capture. It runs one AudioThread at a time and never
// waits for one, so that its thread never stands still with the audio
// server: a stopped worker ends on its own thread, and one that a stalled
// server keeps inside PortAudio is destroyed once the server lets it go. It
// watches the first block of a start (FIRST_BLOCK_MS) and a stop
// (STOP_MS); the worker watches the rest.
//
// Each result of the current capture goes once from the worker to the
// receiver given here, on the session's thread; what a worker had queued
// before it was stopped is dropped. The workers are the session's children
// until they end; the current one is named "worker", and its signals reach
// whoever else connects to them after the receiver.
class CaptureSession : public QObject {
    Q_OBJECT

public:
    struct Results {
        std::function<void(double freq, const AudioBlock& block)> pitch;
        std::function<void(const AudioBlock& block)> silence;
    };

    explicit CaptureSession(Results results, QObject* parent = nullptr);
    ~CaptureSession() override;

    // Starts capture on a PortAudio device index, or on the default input
    // when `device` is empty; a capture still running is stopped first.
    void start(std::optional<int> device);
    // Ends the capture, if any, and returns at once; emits nothing.
    void stop();
    // From start() until stop() or failed().
    bool is_capturing() const { return _worker != nullptr; }

signals:
    // The capture ended by itself; `detail` is the audio library's own text.
    void failed(tonkelo::AudioFault fault, QString detail);
    // A server that had stopped answering answers again: a worker that was
    // still inside PortAudio STOP_MS after it was stopped (after STOP, a
    // stall or a start without a first block) has come back from it. A
    // server that lets its stopped workers go at once while it stands still
    // gives no such sign.
    void server_answered();

private:
    struct LetGo {
        std::uint64_t id = 0;
        std::unique_ptr<AudioThread> worker;
        // Still inside PortAudio STOP_MS after it was stopped.
        bool held = false;
    };

    void _on_failed(AudioFault fault, const QString& detail);
    void _on_first_block_late();
    void _on_finished(std::uint64_t id);
    void _on_stop_late(std::uint64_t id);
    // Stops the current worker and keeps it until it ends.
    void _let_go();

    Results _results;
    std::unique_ptr<AudioThread> _worker;
    // Names the current worker's results; 0 when none is current.
    std::uint64_t _current = 0;
    std::uint64_t _last_id = 0;
    std::vector<LetGo> _let_go_workers;
    QTimer _first_block;
};

} // namespace tonkelo
