#pragma once

#include "audio/audio_block.h"
#include "audio/capture_format.h"

#include <QString>
#include <QThread>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

struct PaStreamCallbackTimeInfo;

namespace tonkelo {

class PitchDetector;

// Capture worker: holds one PortAudio input stream open while it runs and
// reports every block of BUFFER_FRAMES frames as exactly one signal, emitted
// on PortAudio's callback thread. One worker serves one start.
class AudioThread : public QThread {
    Q_OBJECT

public:
    // An empty index means PortAudio's default input device.
    explicit AudioThread(std::optional<int> device_index = std::nullopt, QObject* parent = nullptr);
    ~AudioThread() override;

    // Lowers the running flag and returns at once; safe from any thread, and
    // effective even before run() has begun.
    void stop();

    // How many workers are inside run() now, in the whole process.
    static int runs_in_progress();

signals:
    void pitch_detected(double freq, tonkelo::AudioBlock block);
    void silence(tonkelo::AudioBlock block);
    // The stream could not be opened or started, it died, or it stopped
    // delivering blocks while claiming to run (a stalled audio server).
    void failed(QString message);

protected:
    void run() override;

private:
    void _capture();
    static int _forward_callback(const void* input, void* output, unsigned long frames,
                                 const PaStreamCallbackTimeInfo* time_info,
                                 unsigned long status_flags, void* user_data);
    void callback(const float* input, unsigned long frames);

    std::optional<int> _device;
    std::atomic<bool> _running{false};
    std::atomic<bool> _stop_requested{false};
    // Written by run() before the stream starts, read by the callback only.
    int _channels = 1;
    // Made by run() before the stream starts, so that no callback plans or
    // allocates for it; used by the callback only.
    std::unique_ptr<PitchDetector> _detector;
    // Counted by the callback, watched by run() to notice a stream that stalls.
    std::atomic<std::uint32_t> _blocks{0};
};

} // namespace tonkelo
