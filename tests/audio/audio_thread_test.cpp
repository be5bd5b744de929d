// Runs AudioThread against a real private audio server (PulseAudio from
// with-pulse.sh, or PipeWire from with-pipewire.sh) that records what we play.
#include "audio/audio_error.h"
#include "audio/audio_thread.h"
#include "audio/device_scan.h"
#include "audio/portaudio_session.h"
#include "audio_server.h"
#include "tones.h"
#include "wav_file.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using namespace tonkelo;

namespace {

struct Failure {
    qint64 at_ms;
    AudioFault fault;
    QString detail;
};

struct Emission {
    qint64 at_ms;
    bool pitch;
    double freq;
    qsizetype size;
};

// Records every emission on the thread that emits it, so that a test sees
// exactly when signals were sent, not when a queue delivered them.
class Recorder {
public:
    explicit Recorder(AudioThread& worker) {
        _clock.start();
        QObject::connect(
            &worker, &AudioThread::pitch_detected, &worker,
            [this](double f, const AudioBlock& b) { add(true, f, b.size()); },
            Qt::DirectConnection);
        QObject::connect(
            &worker, &AudioThread::silence, &worker,
            [this](const AudioBlock& b) { add(false, -1.0, b.size()); }, Qt::DirectConnection);
        QObject::connect(
            &worker, &AudioThread::failed, &worker,
            [this](AudioFault f, const QString& d) {
                QMutexLocker lock(&_mutex);
                _failures.push_back({_clock.elapsed(), f, d});
            },
            Qt::DirectConnection);
    }

    std::vector<Emission> emissions() const {
        QMutexLocker lock(&_mutex);
        return _emissions;
    }
    std::vector<Failure> failures() const {
        QMutexLocker lock(&_mutex);
        return _failures;
    }
    qint64 now() const { return _clock.elapsed(); }
    // The failures so far, for a test's message.
    QString failure_text() const {
        QStringList lines;
        for (const Failure& f : failures()) {
            lines << QStringLiteral("%1 ms: fault %2, %3")
                         .arg(f.at_ms)
                         .arg(int(f.fault))
                         .arg(f.detail);
        }
        return lines.join(u'\n');
    }

private:
    void add(bool pitch, double f, qsizetype n) {
        QMutexLocker lock(&_mutex);
        _emissions.push_back({_clock.elapsed(), pitch, f, n});
    }

    mutable QMutex _mutex;
    QElapsedTimer _clock;
    std::vector<Emission> _emissions;
    std::vector<Failure> _failures;
};

double cents(double f, double ref) {
    return 1200.0 * std::log2(f / ref);
}

} // namespace

class TestAudioThread : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void silence_is_reported_with_its_samples();
    void tone_gives_one_signal_per_block_with_its_pitch();
    void server_death_is_reported();
    void stop_then_wait_is_prompt_and_final();
    void stop_right_after_start_ends_the_run();
    void unknown_device_fails();
    void scan_lists_every_device_in_index_order();
    void stalled_server_is_reported();

private:
    std::unique_ptr<PortAudioSession> _pa;
    QTemporaryDir _dir;
    QString _tone;
};

void TestAudioThread::initTestCase() {
    if (!test::audio_server_present()) {
        QFAIL("run this test through with-pulse.sh or with-pipewire.sh");
    }
    _pa = std::make_unique<PortAudioSession>();
    QVERIFY2(_pa->ok(), qPrintable(_pa->error_text()));
    QVERIFY(_dir.isValid());
    _tone = _dir.filePath("a2.wav");
    // A plucked-string-like tone: a fundamental of 110 Hz with a few harmonics.
    const double harmonics[] = {0.30, 0.20, 0.12, 0.08};
    test::write_wav_f32(_tone.toStdString(), test::harmonic_tone(110.0, harmonics, 4 * SAMPLE_RATE),
                        SAMPLE_RATE);
}

void TestAudioThread::silence_is_reported_with_its_samples() {
    AudioThread worker(test::capture_device());
    Recorder rec(worker);
    worker.start();
    QTRY_VERIFY_WITH_TIMEOUT(rec.emissions().size() >= 20, 10000);
    worker.stop();
    // Promptness is the next test's; on a starved server closing may take longer.
    QVERIFY(worker.wait(10000));

    const auto got = rec.emissions();
    for (const auto& e : got) {
        QVERIFY(!e.pitch);
        QCOMPARE(e.size, qsizetype(BUFFER_FRAMES));
    }
    QVERIFY2(rec.failures().empty(), qPrintable(rec.failure_text()));
}

void TestAudioThread::tone_gives_one_signal_per_block_with_its_pitch() {
    AudioThread worker(test::capture_device());
    Recorder rec(worker);
    worker.start();
    // Capturing before the tone begins, and until silence follows it.
    QTRY_VERIFY_WITH_TIMEOUT(rec.emissions().size() >= 3, 10000);
    QProcess player;
    test::play(player, _tone);
    QVERIFY(player.waitForStarted());
    QVERIFY(player.waitForFinished(20000));
    QCOMPARE(player.exitCode(), 0);
    const std::size_t played = rec.emissions().size();
    const auto silent_after = [&] {
        const auto got = rec.emissions();
        return std::count_if(got.begin() + played, got.end(),
                             [](const Emission& e) { return !e.pitch; });
    };
    QTRY_VERIFY2_WITH_TIMEOUT(silent_after() >= 3, qPrintable(rec.failure_text()), 10000);
    worker.stop();
    // Promptness is the next test's; on a starved server closing may take longer.
    QVERIFY(worker.wait(10000));
    QVERIFY2(rec.failures().empty(), qPrintable(rec.failure_text()));

    const auto got = rec.emissions();
    std::vector<double> freqs;
    for (const auto& e : got) {
        QCOMPARE(e.size, qsizetype(BUFFER_FRAMES));
        if (e.pitch) {
            freqs.push_back(e.freq);
        }
    }
    // 4 s of tone span 86.1 blocks: one signal per block gives at most 88
    // with a pitch (one partial block at each end). A server starved on a busy
    // machine drops stretches of its monitor's input, so the least is looser:
    // a signal for every other block, or none for half the tone, still fails.
    QVERIFY2(freqs.size() >= 60 && freqs.size() <= 88, qPrintable(QString::number(freqs.size())));
    int off = 0;
    for (std::size_t i = 2; i + 2 < freqs.size(); ++i) {
        if (std::abs(cents(freqs[i], 110.0)) > 1.0) {
            ++off;
            qWarning("block %zu read %.4f Hz", i, freqs[i]);
        }
    }
    // A server starved on a busy machine may drop or repeat a stretch, and
    // the block that holds the seam reads a little off; no more than that.
    QVERIFY2(off <= 2, qPrintable(QString::number(off)));
}

void TestAudioThread::stop_then_wait_is_prompt_and_final() {
    AudioThread worker(test::capture_device());
    Recorder rec(worker);
    worker.start();
    QTRY_VERIFY_WITH_TIMEOUT(rec.emissions().size() >= 3, 15000);

    QElapsedTimer clock;
    clock.start();
    worker.stop();
    QVERIFY(worker.wait(2000));
    // One 50 ms turn and closing the stream; the window lets a worker go
    // after 1 s, so a healthy stop must be well inside that.
    const qint64 waited = clock.elapsed();
    QVERIFY2(waited < 1000, qPrintable(QString::number(waited)));

    const std::size_t after_wait = rec.emissions().size();
    QTest::qWait(300);
    QCOMPARE(rec.emissions().size(), after_wait);
    QVERIFY(worker.isFinished());
}

void TestAudioThread::stop_right_after_start_ends_the_run() {
    for (int round = 0; round < 5; ++round) {
        AudioThread worker(test::capture_device());
        Recorder rec(worker);
        worker.start();
        worker.stop();
        // On a busy machine the run may pass its first look at the flag before
        // stop() comes, and a block may arrive before its next look; it still
        // ends at once, without a fault.
        QVERIFY(worker.wait(1000));
        QVERIFY2(rec.failures().empty(), qPrintable(rec.failure_text()));
    }
    // A stop that is there before the run begins ends it at that first look:
    // no stream, so nothing emitted.
    AudioThread worker(test::capture_device());
    Recorder rec(worker);
    worker.stop();
    worker.start();
    QVERIFY(worker.wait(1000));
    QVERIFY(rec.emissions().empty());
    QVERIFY2(rec.failures().empty(), qPrintable(rec.failure_text()));
}

void TestAudioThread::unknown_device_fails() {
    AudioThread worker(9999);
    Recorder rec(worker);
    worker.start();
    QVERIFY(worker.wait(2000));
    const auto failures = rec.failures();
    QCOMPARE(failures.size(), std::size_t(1));
    QCOMPARE(failures.front().fault, AudioFault::no_input);
    QCOMPARE(failures.front().detail, QStringLiteral("Invalid device"));
    QVERIFY(rec.emissions().empty());
}

void TestAudioThread::scan_lists_every_device_in_index_order() {
    const DeviceScan scan = scan_devices();
    QVERIFY(scan.complete);
    QVERIFY(!scan.devices.isEmpty());
    for (int i = 0; i < scan.devices.size(); ++i) {
        QCOMPARE(scan.devices[i].index, i);
    }
    // The private server's "pulse" and "default" devices record.
    QVERIFY(std::any_of(scan.devices.begin(), scan.devices.end(),
                        [](const DeviceRecord& d) { return d.max_input_channels > 0; }));
}

void TestAudioThread::stalled_server_is_reported() {
    AudioThread worker(test::capture_device());
    Recorder rec(worker);
    worker.start();
    QTRY_VERIFY_WITH_TIMEOUT(rec.emissions().size() >= 3, 15000);

    test::ServerStall stall;
    QVERIFY(stall.stopped());
    const qint64 stopped_at = rec.now();
    QTRY_VERIFY_WITH_TIMEOUT(!rec.failures().empty(), 4000);
    const Failure failure = rec.failures().front();
    qInfo("stall reported after %lld ms: %s", failure.at_ms - stopped_at,
          qPrintable(failure.detail));
    // A second of nothing, noticed at the next 50 ms look.
    QVERIFY2(failure.at_ms - stopped_at < 2000,
             qPrintable(QString::number(failure.at_ms - stopped_at)));
    QCOMPARE(failure.fault, AudioFault::server_silent);

    // The worker may hang in PortAudio until the server answers again.
    stall.resume();
    QVERIFY(worker.wait(10000));
    QCOMPARE(rec.failures().size(), std::size_t(1));

    // And the server serves a new worker as before.
    AudioThread next(test::capture_device());
    Recorder next_rec(next);
    next.start();
    QTRY_VERIFY_WITH_TIMEOUT(next_rec.emissions().size() >= 3, 10000);
    next.stop();
    QVERIFY(next.wait(2000));
    QVERIFY(next_rec.failures().empty());
}

void TestAudioThread::server_death_is_reported() {
    auto owned = std::make_unique<AudioThread>(test::capture_device());
    AudioThread& worker = *owned;
    Recorder rec(worker);
    worker.start();
    QTRY_VERIFY_WITH_TIMEOUT(rec.emissions().size() >= 3, 15000);

    const qint64 killed_at = rec.now();
    QVERIFY(test::kill_audio_server());
    // Whatever this test finds, the next ones get a server.
    const auto restart = qScopeGuard([] { QVERIFY(test::restart_audio_server()); });
    QTRY_VERIFY_WITH_TIMEOUT(!rec.failures().empty(), 3000);
    const Failure failure = rec.failures().front();
    qInfo("failed after %lld ms: %d %s", failure.at_ms - killed_at, int(failure.fault),
          qPrintable(failure.detail));
    QVERIFY2(failure.at_ms - killed_at < 2000,
             qPrintable(QString::number(failure.at_ms - killed_at)));
    QCOMPARE(failure.fault, AudioFault::server_lost);
    QCOMPARE(rec.failures().size(), std::size_t(1));
    // Now and then the ALSA layer hangs in closing a stream whose server was
    // killed, as the window allows for; such a worker must not be destroyed.
    if (!worker.wait(5000)) {
        qWarning("the worker is still closing its stream");
        (void)owned.release();
    }
}

QTEST_GUILESS_MAIN(TestAudioThread)
#include "audio_thread_test.moc"
