// What capture reports when it cannot start, without an audio server.
#include "audio/audio_error.h"
#include "audio/audio_thread.h"
#include "audio/capture_session.h"
#include "audio/device_scan.h"
#include "audio/portaudio_session.h"

#include <QSignalSpy>
#include <QtTest>

#include <portaudio.h>

using namespace tonkelo;

// Checks how capture errors become an AudioFault with a text, first through the mapping functions
// alone, then through a CaptureSession that cannot start. QTest runs the slots in the order
// declared and feeds the rows of a _data slot to the test of the same name. PortAudio is
// initialised by a PortAudioSession local to missing_device_faults, so the scan test must not come
// to share a session held by the class.
class TestAudioError : public QObject {
    Q_OBJECT

private slots:
    // QTest checks the type of a streamed value against its column, so the PortAudio enum
    // constants need the int() casts.
    void faults_of_portaudio_codes_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("streaming");
        QTest::addColumn<AudioFault>("fault");
        QTest::newRow("no device") << int(paInvalidDevice) << false << AudioFault::no_input;
        QTest::newRow("server gone")
            << int(paBadIODeviceCombination) << true << AudioFault::server_lost;
        QTest::newRow("no server at open")
            << int(paBadIODeviceCombination) << false << AudioFault::server_lost;
        QTest::newRow("timed out") << int(paTimedOut) << true << AudioFault::server_silent;
        QTest::newRow("source removed")
            << int(paUnanticipatedHostError) << true << AudioFault::interrupted;
        QTest::newRow("source unopenable")
            << int(paUnanticipatedHostError) << false << AudioFault::device_busy;
        QTest::newRow("busy") << int(paDeviceUnavailable) << false << AudioFault::device_busy;
        QTest::newRow("rate") << int(paInvalidSampleRate) << false << AudioFault::bad_format;
        QTest::newRow("channels") << int(paInvalidChannelCount) << false << AudioFault::bad_format;
        QTest::newRow("anything else at open")
            << int(paInsufficientMemory) << false << AudioFault::other;
        QTest::newRow("anything else later")
            << int(paInternalError) << true << AudioFault::interrupted;
    }
    // The code alone does not settle the fault: paUnanticipatedHostError has to give interrupted
    // with streaming true, but device_busy with it false.
    void faults_of_portaudio_codes() {
        QFETCH(int, code);
        QFETCH(bool, streaming);
        QFETCH(AudioFault, fault);
        QCOMPARE(fault_for(code, streaming), fault);
        QCOMPARE(portaudio_error_text(code), QString::fromUtf8(Pa_GetErrorText(code)));
    }

    void missing_device_by_choice() {
        QCOMPARE(fault_for_missing_device(true), AudioFault::no_server);
        QCOMPARE(fault_for_missing_device(false), AudioFault::no_input);
    }

    void scan_needs_portaudio_initialised() {
        const DeviceScan scan = scan_devices();
        QVERIFY(!scan.complete);
        QVERIFY(scan.devices.isEmpty());
    }

    // A capture on a device index that names no device, and one on the
    // default input where there is none (-1: CI has neither a sound card nor
    // a server outside the audio tests), both fail before opening a stream.
    void missing_device_faults_data() {
        QTest::addColumn<bool>("default_input");
        QTest::addColumn<AudioFault>("fault");
        QTest::addColumn<QString>("detail");
        QTest::newRow("unknown index")
            << false << AudioFault::no_input << QStringLiteral("Invalid device");
        // PortAudio lists a server's devices as it starts: with none, the
        // server is what is missing.
        QTest::newRow("no default input, no server")
            << true << AudioFault::no_server << QStringLiteral("no default input device");
    }
    void missing_device_faults() {
        QFETCH(bool, default_input);
        QFETCH(AudioFault, fault);
        QFETCH(QString, detail);
        const PortAudioSession pa;
        QVERIFY(pa.ok());
        // With a real default input the capture would open a stream instead of failing. The
        // unknown-index row does not depend on the machine's devices and runs regardless.
        if (default_input && Pa_GetDefaultInputDevice() != paNoDevice) {
            QSKIP("this machine has a default input device");
        }
        CaptureSession capture({[](double, const AudioBlock&) {}, [](const AudioBlock&) {}});
        QSignalSpy failed(&capture, &CaptureSession::failed);
        // Valid indices run from 0 to the count minus one, so the count itself names no device: 3
        // where there are devices 0 to 2, and 0 where there are none. The count can be asked for
        // because pa has initialised PortAudio.
        capture.start(default_input ? std::nullopt : std::optional(Pa_GetDeviceCount()));
        // The session counts as capturing until its failure is delivered, which happens in the
        // event loop that the next line spins.
        QVERIFY(capture.is_capturing());
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 5000);
        QCOMPARE(failed.first().at(0).value<AudioFault>(), fault);
        QCOMPARE(failed.first().at(1).toString(), detail);
        QVERIFY(!capture.is_capturing());
        QVERIFY(PortAudioSession::wait_until_unused(5000));
    }
};

// No widgets are needed, but the waiting above needs the event loop of a QCoreApplication.
QTEST_GUILESS_MAIN(TestAudioError)
#include "audio_error_test.moc"
