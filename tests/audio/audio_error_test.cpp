// What the user is told when capture cannot start, without an audio server.
#include "audio/audio_error.h"
#include "audio/audio_thread.h"
#include "audio/device_scan.h"
#include "audio/portaudio_session.h"

#include <QSignalSpy>
#include <QtTest>

#include <portaudio.h>

using namespace tonkelo;

Q_DECLARE_METATYPE(tonkelo::AudioFault)

class TestAudioError : public QObject {
    Q_OBJECT

private slots:
    void faults_of_portaudio_codes_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<AudioFault>("fault");
        QTest::newRow("no device") << int(paInvalidDevice) << AudioFault::no_input;
        QTest::newRow("server gone") << int(paBadIODeviceCombination) << AudioFault::server_silent;
        QTest::newRow("timed out") << int(paTimedOut) << AudioFault::server_silent;
        QTest::newRow("source removed") << int(paUnanticipatedHostError) << AudioFault::device_lost;
        QTest::newRow("busy") << int(paDeviceUnavailable) << AudioFault::device_busy;
        QTest::newRow("rate") << int(paInvalidSampleRate) << AudioFault::bad_format;
        QTest::newRow("channels") << int(paInvalidChannelCount) << AudioFault::bad_format;
        QTest::newRow("anything else") << int(paInsufficientMemory) << AudioFault::other;
    }
    void faults_of_portaudio_codes() {
        QFETCH(int, code);
        QFETCH(AudioFault, fault);
        QCOMPARE(fault_for(code), fault);
        // Polish first, the library's own words last, in brackets.
        const QString message = portaudio_fault_message(code);
        const QString detail = QString::fromUtf8(Pa_GetErrorText(code));
        QVERIFY2(message.endsWith(QStringLiteral(" (") + detail + u')'), qPrintable(message));
        QVERIFY(message.contains(QStringLiteral(" – ")));
    }

    void every_fault_has_its_own_sentence() {
        QStringList seen;
        for (AudioFault f :
             {AudioFault::no_input, AudioFault::server_silent, AudioFault::device_lost,
              AudioFault::device_busy, AudioFault::bad_format, AudioFault::other}) {
            const QString text = fault_message(f, QString());
            QVERIFY(!text.isEmpty());
            QVERIFY(!text.contains(u'('));
            QVERIFY2(!seen.contains(text), qPrintable(text));
            seen.append(text);
        }
    }

    void scan_needs_portaudio_initialised() {
        const DeviceScan scan = scan_devices();
        QVERIFY(!scan.complete);
        QVERIFY(scan.devices.isEmpty());
    }

    // A worker on a device index that names no device, and one on the
    // default input where there is none (-1: CI has neither a sound card nor
    // a server outside the audio tests), both fail before opening a stream.
    void missing_device_is_no_input_data() {
        QTest::addColumn<bool>("default_input");
        QTest::addColumn<QString>("detail");
        QTest::newRow("unknown index") << false << QStringLiteral("Invalid device");
        QTest::newRow("no default input") << true << QStringLiteral("no default input device");
    }
    void missing_device_is_no_input() {
        QFETCH(bool, default_input);
        QFETCH(QString, detail);
        const PortAudioSession pa;
        QVERIFY(pa.ok());
        if (default_input && Pa_GetDefaultInputDevice() != paNoDevice) {
            QSKIP("this machine has a default input device");
        }
        AudioThread worker(default_input ? std::nullopt : std::optional(Pa_GetDeviceCount()));
        QSignalSpy failed(&worker, &AudioThread::failed);
        worker.start();
        QVERIFY(worker.wait(5000));
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.first().first().toString(), fault_message(AudioFault::no_input, detail));
    }
};

QTEST_GUILESS_MAIN(TestAudioError)
#include "audio_error_test.moc"
