// CaptureSession's time limits and its hand-over of results, without a
// window, against a real private audio server that a test stops (SIGSTOP),
// lets go on (SIGCONT) or kills.
#include "audio/audio_error.h"
#include "audio/capture_limits.h"
#include "audio/capture_session.h"
#include "audio/portaudio_session.h"
#include "audio_server.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

#include <chrono>
#include <memory>
#include <thread>

using namespace tonkelo;

namespace {

// A session whose receiver counts what reaches it.
struct Counted {
    int results = 0;
    CaptureSession session{{[this](double, const AudioBlock&) { ++results; },
                            [this](const AudioBlock&) { ++results; }}};
    QSignalSpy failed{&session, &CaptureSession::failed};
    QSignalSpy answered{&session, &CaptureSession::server_answered};

    AudioFault fault() const { return failed.first().at(0).value<AudioFault>(); }
    QString detail() const { return failed.first().at(1).toString(); }
};

// The longest stretch the event loop went without turning, in milliseconds,
// as a 10 ms timer sees it.
class PauseProbe {
public:
    PauseProbe() {
        _timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&_timer, &QTimer::timeout,
                         [this] { _longest = std::max(_longest, _since.restart()); });
        _since.start();
        _timer.start(10);
    }
    qint64 longest() const { return std::max(_longest, _since.elapsed()); }

private:
    QTimer _timer;
    QElapsedTimer _since;
    qint64 _longest = 0;
};

} // namespace

class TestCaptureSession : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void stale_results_are_dropped();
    void stall_is_reported_and_its_end_told();
    void stop_on_a_stalled_server_returns_at_once();
    void start_on_a_stalled_server_gives_up_once();
    void killed_server_is_reported();

private:
    // Starts capture on the test's input and waits for its first results.
    bool start(Counted& c) {
        c.session.start(test::capture_device());
        return QTest::qWaitFor([&c] { return c.results >= 3; }, 15000);
    }

    std::unique_ptr<PortAudioSession> _pa;
};

void TestCaptureSession::initTestCase() {
    if (!test::audio_server_present()) {
        QFAIL("run this test through with-pulse.sh or with-pipewire.sh");
    }
    _pa = std::make_unique<PortAudioSession>();
    QVERIFY2(_pa->ok(), qPrintable(_pa->error_text()));
}

void TestCaptureSession::cleanup() {
    // Every worker of a test leaves PortAudio before the next test begins.
    QTRY_VERIFY_WITH_TIMEOUT(!PortAudioSession::in_use(), 10000);
}

void TestCaptureSession::stale_results_are_dropped() {
    Counted c;
    QVERIFY(start(c));
    // The worker goes on delivering while this thread stands still, so that
    // results are queued when the stop comes.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const int before = c.results;
    c.session.stop();
    QVERIFY(!c.session.is_capturing());
    QTest::qWait(300);
    QCOMPARE(c.results, before);
    QVERIFY(c.failed.isEmpty());
}

void TestCaptureSession::stall_is_reported_and_its_end_told() {
    Counted c;
    QVERIFY(start(c));
    test::ServerStall stall;
    QVERIFY(stall.stopped());
    QElapsedTimer clock;
    clock.start();
    QTRY_VERIFY_WITH_TIMEOUT(!c.failed.isEmpty(), 4000);
    const qint64 reported = clock.elapsed();
    qInfo("stall reported after %lld ms: %s", reported, qPrintable(c.detail()));
    QVERIFY2(reported < 2000, qPrintable(QString::number(reported)));
    QCOMPARE(c.fault(), AudioFault::server_silent);
    QVERIFY(!c.session.is_capturing());
    // Not while the server stands still.
    QTest::qWait(STOP_MS + 200);
    QVERIFY(c.answered.isEmpty());
    // PulseAudio holds the worker in closing its stream until it answers
    // again; PipeWire lets it go at once, and then gives no sign.
    const bool held = PortAudioSession::in_use();
    qInfo("the worker is %s", held ? "held" : "not held");

    stall.resume();
    if (held) {
        QTRY_COMPARE_WITH_TIMEOUT(c.answered.size(), 1, 10000);
    } else {
        QTest::qWait(500);
        QVERIFY(c.answered.isEmpty());
    }
    QCOMPARE(c.failed.size(), 1);
    // And the server serves a new capture as before.
    const int before = c.results;
    c.session.start(test::capture_device());
    QTRY_VERIFY_WITH_TIMEOUT(c.results >= before + 3, 10000);
    c.session.stop();
}

void TestCaptureSession::stop_on_a_stalled_server_returns_at_once() {
    Counted c;
    QVERIFY(start(c));
    test::ServerStall stall;
    QVERIFY(stall.stopped());
    const PauseProbe probe;
    QElapsedTimer clock;
    clock.start();
    c.session.stop();
    const qint64 stop_took = clock.elapsed();
    QVERIFY(!c.session.is_capturing());
    // A stopped worker on a stalled server is stuck in stopping its stream.
    QTest::qWait(STOP_MS + 300);
    qInfo("stop() took %lld ms on a stalled server; longest pause %lld ms", stop_took,
          probe.longest());
    QVERIFY2(probe.longest() < 100, qPrintable(QString::number(probe.longest())));
    QVERIFY(PortAudioSession::in_use());
    QVERIFY(c.failed.isEmpty());

    stall.resume();
    QTRY_COMPARE_WITH_TIMEOUT(c.answered.size(), 1, 10000);
    QVERIFY(PortAudioSession::wait_until_unused(5000));
    QVERIFY(c.failed.isEmpty());
}

void TestCaptureSession::start_on_a_stalled_server_gives_up_once() {
    Counted c;
    test::ServerStall stall;
    QVERIFY(stall.stopped());
    QElapsedTimer clock;
    clock.start();
    c.session.start(test::capture_device());
    QVERIFY(c.session.is_capturing());
    QTRY_VERIFY_WITH_TIMEOUT(!c.failed.isEmpty(), FIRST_BLOCK_MS + 3000);
    const qint64 given_up = clock.elapsed();
    qInfo("start given up after %lld ms: %s", given_up, qPrintable(c.detail()));
    // A coarse timer may come up to a twentieth early.
    QVERIFY2(given_up >= FIRST_BLOCK_MS * 19 / 20, qPrintable(QString::number(given_up)));
    QCOMPARE(c.fault(), AudioFault::server_silent);
    QCOMPARE(c.detail(), QStringLiteral("no input for %1 ms after start").arg(FIRST_BLOCK_MS));
    QVERIFY(!c.session.is_capturing());
    QCOMPARE(c.results, 0);
    QTest::qWait(STOP_MS + 200);
    const bool held = PortAudioSession::in_use();
    qInfo("the worker is %s", held ? "held" : "not held");

    stall.resume();
    QTRY_COMPARE_WITH_TIMEOUT(c.answered.size(), held ? 1 : 0, 10000);
    // One watcher, one fault: the worker that was given up says nothing more.
    QTest::qWait(500);
    QCOMPARE(c.failed.size(), 1);
    QCOMPARE(c.results, 0);
}

void TestCaptureSession::killed_server_is_reported() {
    Counted c;
    QVERIFY(start(c));
    QElapsedTimer clock;
    clock.start();
    QVERIFY(test::kill_audio_server());
    // Whatever this test finds, the next ones get a server.
    const auto restart = qScopeGuard([] { QVERIFY(test::restart_audio_server()); });
    QTRY_VERIFY_WITH_TIMEOUT(!c.failed.isEmpty(), 4000);
    const qint64 reported = clock.elapsed();
    qInfo("loss reported after %lld ms: %s", reported, qPrintable(c.detail()));
    QVERIFY2(reported < 2000, qPrintable(QString::number(reported)));
    QCOMPARE(c.fault(), AudioFault::server_lost);
    QCOMPARE(c.failed.size(), 1);
    QVERIFY(!c.session.is_capturing());
}

QTEST_GUILESS_MAIN(TestCaptureSession)
#include "capture_session_test.moc"
