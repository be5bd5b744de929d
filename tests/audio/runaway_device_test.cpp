// A device that delivers blocks far faster than real time, as ALSA's null
// device does where no sound card or server is, is stopped and reported as
// broken, and leaves the processor idle.
#include "audio/audio_thread.h"
#include "audio/capture_session.h"
#include "audio/device_scan.h"
#include "audio/portaudio_session.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <ctime>
#include <memory>

using namespace tonkelo;

namespace {

// The processor time of the whole process, all threads, in milliseconds.
double cpu_ms() {
    return 1000.0 * static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

} // namespace

class TestRunawayDevice : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void runaway_device_is_stopped_and_reported();

private:
    QTemporaryDir _home;
    std::unique_ptr<PortAudioSession> _pa;
    int _device = -1;
};

void TestRunawayDevice::initTestCase() {
    // ALSA reads its configuration once, at PortAudio's start: a private one
    // names the null device, which PortAudio would not list under its own name.
    QVERIFY(_home.isValid());
    QFile asoundrc(_home.filePath(".asoundrc"));
    QVERIFY(asoundrc.open(QIODevice::WriteOnly));
    asoundrc.write("pcm.tonkelo_runaway { type null }\n");
    asoundrc.close();
    qputenv("HOME", _home.path().toLocal8Bit());
    _pa = std::make_unique<PortAudioSession>();
    QVERIFY2(_pa->ok(), qPrintable(_pa->error_text()));
    for (const DeviceRecord& d : scan_devices().devices) {
        if (d.name == QLatin1String("tonkelo_runaway")) {
            _device = d.index;
        }
    }
    QVERIFY(_device >= 0);
}

void TestRunawayDevice::runaway_device_is_stopped_and_reported() {
    int results = 0;
    CaptureSession capture({[&results](double, const AudioBlock&) { ++results; },
                            [&results](const AudioBlock&) { ++results; }});
    QSignalSpy failed(&capture, &CaptureSession::failed);

    QElapsedTimer clock;
    clock.start();
    const double cpu_at_start = cpu_ms();
    capture.start(_device);
    QTRY_VERIFY_WITH_TIMEOUT(!failed.isEmpty(), 5000);
    const qint64 reported_after = clock.elapsed();
    qInfo("runaway reported after %lld ms, with %.0f ms of processor time, %d results shown: %s",
          reported_after, cpu_ms() - cpu_at_start, results,
          qPrintable(failed.first().at(1).toString()));
    QVERIFY2(reported_after < 2000, qPrintable(QString::number(reported_after)));
    QCOMPARE(failed.first().at(0).value<AudioFault>(), AudioFault::runaway);
    QVERIFY(!capture.is_capturing());
    // The window is not flooded while the worker makes up its mind: at most
    // a runaway second's worth of blocks reaches it.
    QVERIFY2(results <= 4 * 22, qPrintable(QString::number(results)));

    // Stopped, not merely ignored: the processor goes back to idle.
    QVERIFY(PortAudioSession::wait_until_unused(5000));
    const double cpu_before = cpu_ms();
    QTest::qWait(1000);
    const double busy = cpu_ms() - cpu_before;
    qInfo("%.0f ms of processor time in the second after", busy);
    QVERIFY2(busy < 100.0, qPrintable(QString::number(busy)));
    QCOMPARE(failed.size(), 1);
}

QTEST_GUILESS_MAIN(TestRunawayDevice)
#include "runaway_device_test.moc"
