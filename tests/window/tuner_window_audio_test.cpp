// The tuner window end to end on real audio: a private PulseAudio server (from
// with-pulse.sh) whose default source is the monitor of the sink we play into,
// real PortAudio, real capture worker, real widgets.
#include "audio/audio_thread.h"
#include "audio/block_processing.h"
#include "audio/capture_limits.h"
#include "audio/capture_session.h"
#include "audio/device_scan.h"
#include "audio/portaudio_session.h"
#include "audio_server.h"
#include "guitar_render.h"
#include "pitch/pitch_detector.h"
#include "pitch/tuning.h"
#include "reference_pitch.h"
#include "tones.h"
#include "wav_file.h"
#include "widgets/string_button.h"
#include "widgets/waveform_widget.h"
#include "window/fault_text.h"
#include "window/tuner_window.h"
#include "window/window_texts.h"

#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <thread>

using namespace tonkelo;

namespace {

// The window shows what its capture session, its child of that name, reports.
CaptureSession* capture_of(TunerWindow& w) {
    return w.findChild<CaptureSession*>(QStringLiteral("capture"));
}

// The read-out as it stood right after one result reached the window.
struct Reading {
    QString note, octave, cents, badge;
    bool string5_checked = false;
};

int median(std::vector<int> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// What the detector reads, block by block, on the sustain of a rendering.
std::vector<int> offline_cents(const std::vector<float>& samples, double target) {
    const auto range = test::sustain_range(samples);
    std::vector<int> cents;
    for (std::size_t at = range.begin; at + BUFFER_FRAMES <= range.end; at += BUFFER_FRAMES) {
        const double f = autocorrelate(std::span(samples).subspan(at, BUFFER_FRAMES), SAMPLE_RATE);
        if (is_pitch_in_range(f)) {
            cents.push_back(cents_from_target(f, target));
        }
    }
    return cents;
}

// The fewest blocks with a pitch that the note can give, over alignments of
// the capture's blocks to its first sample: the live capture starts at no
// particular sample, and a block that catches only the note's edge may or may
// not read a pitch.
std::size_t fewest_pitched_blocks(const std::vector<float>& samples) {
    std::size_t fewest = SIZE_MAX;
    for (std::size_t offset = 0; offset < BUFFER_FRAMES; offset += BUFFER_FRAMES / 16) {
        std::vector<float> padded(offset, 0.0f);
        padded.insert(padded.end(), samples.begin(), samples.end());
        padded.resize((padded.size() / BUFFER_FRAMES + 1) * BUFFER_FRAMES, 0.0f);
        std::size_t pitched = 0;
        for (std::size_t at = 0; at < padded.size(); at += BUFFER_FRAMES) {
            pitched += is_pitch_in_range(
                autocorrelate(std::span(padded).subspan(at, BUFFER_FRAMES), SAMPLE_RATE));
        }
        fewest = std::min(fewest, pitched);
    }
    return fewest;
}

template <typename T> T most_common(const std::vector<T>& values) {
    std::map<T, int> counts;
    for (const T& v : values) {
        ++counts[v];
    }
    return std::max_element(counts.begin(), counts.end(),
                            [](auto& a, auto& b) { return a.second < b.second; })
        ->first;
}

} // namespace

class TestTunerWindowAudio : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void device_list_carries_real_indices();
    void server_death_offers_start_again();
    void tunes_a_guitar_then_stops();
    void closing_while_capturing_ends_the_worker();
    void stalled_server_is_reported();
    void stop_and_restart_on_a_stalled_server();
    void window_never_pauses_on_a_stalled_server();
    void closing_on_a_stalled_server_is_prompt();
    void start_on_a_stalled_server_gives_up();

private:
    QString render(const QString& name, int program, int note, double bend, double seconds,
                   std::vector<float>* samples = nullptr);
    void play(const QString& path);
    bool playing() const { return _player && _player->state() != QProcess::NotRunning; }
    void click_start(TunerWindow& w) {
        QTest::mouseClick(w.findChild<QPushButton*>("start_btn"), Qt::LeftButton);
    }
    // Chooses the entry of the input that records what play() plays.
    void choose_capture_device(TunerWindow& w) {
        auto* combo = w.findChild<QComboBox*>("device_combo");
        const std::optional<int> device = test::capture_device();
        combo->setCurrentIndex(device ? combo->findData(*device) : 0);
        QVERIFY(combo->currentIndex() >= 0);
    }
    // Shows the window, starts capture on the test's input and waits until
    // the worker delivers.
    void start_on_silence(TunerWindow& w) {
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        choose_capture_device(w);
        click_start(w);
        QVERIFY(capture_of(w)->is_capturing());
        wait_for_silence(w, 15000);
    }
    // The session's current worker, whose results the window takes; its
    // signals reach a test after the window.
    static AudioThread* current_worker(TunerWindow& w) {
        return capture_of(w)->findChild<AudioThread*>(QStringLiteral("worker"));
    }
    // Waits until the window has taken a few silent blocks captured from now
    // on: results arrive in order, so every earlier one has been shown.
    void wait_for_silence(TunerWindow& w, int timeout_ms = 10000) {
        int taken = 0;
        // Receives the queued calls, on this thread, as the window does (a
        // QSignalSpy would take them on PortAudio's thread, racing its own
        // end); its end drops any still queued, also when the wait below
        // fails and returns early.
        QObject counter;
        connect(current_worker(w), &AudioThread::silence, &counter,
                [&taken](const AudioBlock&) { ++taken; });
        QTRY_VERIFY2_WITH_TIMEOUT(
            taken >= 3, qPrintable(w.findChild<QLabel*>("status_lbl")->text()), timeout_ms);
    }
    // Records the read-out after every result of the current worker.
    void watch(TunerWindow& w, std::vector<Reading>& out);
    QLabel* label(TunerWindow& w, const char* name) { return w.findChild<QLabel*>(name); }

    std::unique_ptr<PortAudioSession> _pa;
    QTemporaryDir _dir;
    std::unique_ptr<QProcess> _player;
};

void TestTunerWindowAudio::initTestCase() {
    if (!test::audio_server_present()) {
        QFAIL("run this test through with-pulse.sh or with-pipewire.sh");
    }
    QVERIFY(test::guitar_render_available());
    _pa = std::make_unique<PortAudioSession>();
    QVERIFY2(_pa->ok(), qPrintable(_pa->error_text()));
    QVERIFY(_dir.isValid());
}

QString TestTunerWindowAudio::render(const QString& name, int program, int note, double bend,
                                     double seconds, std::vector<float>* samples) {
    const std::vector<float> s = test::render_guitar(program, note, bend, seconds);
    const QString path = _dir.filePath(name);
    test::write_wav_f32(path.toStdString(), s, SAMPLE_RATE);
    if (samples) {
        *samples = s;
    }
    return path;
}

void TestTunerWindowAudio::play(const QString& path) {
    _player = std::make_unique<QProcess>();
    test::play(*_player, path);
    QVERIFY(_player->waitForStarted());
}

void TestTunerWindowAudio::watch(TunerWindow& w, std::vector<Reading>& out) {
    // Called after the window's own slot, so it sees what that result did.
    connect(current_worker(w), &AudioThread::pitch_detected, &w,
            [this, &w, &out](double, AudioBlock) {
                out.push_back({label(w, "note_lbl")->text(), label(w, "octave_lbl")->text(),
                               label(w, "cents_lbl")->text(), label(w, "badge")->text(),
                               w.findChild<StringButton*>("string_btn_1")->isChecked()});
            });
}

void TestTunerWindowAudio::device_list_carries_real_indices() {
    const DeviceScan scan = scan_devices();
    QVERIFY(scan.complete);
    TunerWindow w(scan);
    auto* combo = w.findChild<QComboBox*>("device_combo");
    QVERIFY(combo->count() >= 2); // PulseAudio's devices at least
    QVERIFY(!combo->itemData(0).isValid());
    for (int i = 1; i < combo->count(); ++i) {
        const QVariant data = combo->itemData(i);
        QVERIFY(data.isValid());
        const auto device =
            std::find_if(scan.devices.begin(), scan.devices.end(),
                         [&](const DeviceRecord& d) { return d.index == data.toInt(); });
        QVERIFY(device != scan.devices.end());
        QVERIFY(device->max_input_channels > 0);
        QVERIFY2(combo->itemText(i).endsWith(device->name.left(35)),
                 qPrintable(combo->itemText(i)));
    }
}

void TestTunerWindowAudio::tunes_a_guitar_then_stops() {
    TunerWindow w(scan_devices());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    choose_capture_device(w);

    // 1. A2 bent about -10 cents, on a steel-string guitar.
    std::vector<float> flat;
    const QString flat_path = render("a2_flat.wav", 25, 45, -10.0, 4.0, &flat);
    const int expected = median(offline_cents(flat, 110.0));
    QVERIFY2(expected < -5 && expected >= -15, qPrintable(QString::number(expected)));

    click_start(w);
    QVERIFY(capture_of(w)->is_capturing());
    QCOMPARE(label(w, "status_lbl")->text(),
             QStringLiteral("Wykrywanie gitary aktywne... Uderz w strunę! 🎸"));
    std::vector<Reading> readings;
    watch(w, readings);
    // Capturing before the note begins: opening the stream takes its time.
    wait_for_silence(w);
    play(flat_path);
    QTRY_VERIFY_WITH_TIMEOUT(!playing(), 15000);
    wait_for_silence(w);

    // One reading for every block that carries the note's pitch. The capture
    // starts at any of 2048 alignments; the 16 sampled here can miss the narrow
    // ranges of them that give one pitched block fewer (in every alignment,
    // never more than one fewer).
    const std::size_t pitched = fewest_pitched_blocks(flat);
    qInfo("%zu pitched blocks at the least", pitched);
    QVERIFY2(pitched >= 30, qPrintable(QString::number(pitched)));
    QVERIFY2(
        readings.size() + 1 >= pitched,
        qPrintable(QString("%1 readings, %2 pitched blocks").arg(readings.size()).arg(pitched)));
    std::vector<int> shown;
    std::vector<QString> looks;
    for (const Reading& r : readings) {
        if (r.note == "A" && r.octave == "Oktawa 2") {
            shown.push_back(QString(r.cents).remove(QStringLiteral(" ¢")).toInt());
            looks.push_back(r.badge + (r.string5_checked ? " string5" : ""));
        }
    }
    QVERIFY2(shown.size() * 10 >= readings.size() * 9,
             qPrintable(QString("%1 of %2").arg(shown.size()).arg(readings.size())));
    const int seen = median(shown);
    qInfo("offline %+d cents, window %+d cents", expected, seen);
    QVERIFY(std::abs(seen - expected) <= 2);
    QCOMPARE(most_common(looks), QStringLiteral("↑  ZA NISKO string5"));

    // 2. The same note in tune: its bend corrected by what the flat one read.
    std::vector<float> tuned;
    const QString tuned_path = render("a2.wav", 25, 45, -10.0 - expected, 4.0, &tuned);
    QVERIFY(std::abs(median(offline_cents(tuned, 110.0))) <= 2);
    readings.clear();
    play(tuned_path);
    QTRY_VERIFY_WITH_TIMEOUT(!playing(), 15000);
    wait_for_silence(w);
    std::vector<QString> badges;
    for (const Reading& r : readings) {
        badges.push_back(r.badge);
    }
    QVERIFY(!badges.empty());
    QCOMPARE(most_common(badges), QStringLiteral("✓  NASTROJONA"));

    // 3. Silence: the waiting look, while the strip still follows the input.
    std::vector<float> hum = test::sine(110.0, 0.005, SAMPLE_RATE * 2);
    const QString hum_path = _dir.filePath("hum.wav");
    test::write_wav_f32(hum_path.toStdString(), hum, SAMPLE_RATE);
    play(hum_path);
    auto* wave = w.findChild<WaveformWidget*>("waveform");
    QTRY_VERIFY_WITH_TIMEOUT(std::any_of(wave->points().begin(), wave->points().end(),
                                         [](float v) { return std::abs(v) > 0.002f; }),
                             5000);
    QCOMPARE(label(w, "note_lbl")->text(), QStringLiteral("—"));
    QCOMPARE(label(w, "badge")->text(), QStringLiteral("CZEKA"));
    const QList<float> before = wave->points();
    QTRY_VERIFY_WITH_TIMEOUT(wave->points() != before, 2000);
    QTRY_VERIFY_WITH_TIMEOUT(!playing(), 10000);

    // 4. STOP, with a result of the stopped worker still in the queue.
    play(tuned_path);
    QTRY_COMPARE_WITH_TIMEOUT(label(w, "note_lbl")->text(), QStringLiteral("A"), 5000);
    AudioThread* current = current_worker(w);
    std::thread([current] { emit current->pitch_detected(110.0, AudioBlock(2048, 0.1f)); }).join();
    click_start(w);
    QVERIFY(!capture_of(w)->is_capturing());
    QCOMPARE(label(w, "status_lbl")->text(), QStringLiteral("Gitara wyłączona"));
    QCOMPARE(w.findChild<QPushButton*>("start_btn")->text(),
             QStringLiteral("🎸  START — Włącz Gitarę"));
    QTest::qWait(500);
    QCOMPARE(label(w, "note_lbl")->text(), QStringLiteral("—"));
    QCOMPARE(label(w, "cents_lbl")->text(), QStringLiteral("— ¢"));
    QCOMPARE(wave->points(), QList<float>(512, 0.0f));
    _player->kill();
    _player->waitForFinished();
}

void TestTunerWindowAudio::closing_while_capturing_ends_the_worker() {
    TunerWindow w(scan_devices());
    start_on_silence(w);
    if (QTest::currentTestFailed()) {
        return;
    }
    // A close waits for nothing; the worker ends by itself and is destroyed.
    const QPointer<AudioThread> worker = current_worker(w);
    QVERIFY(worker);
    QVERIFY(w.close());
    QVERIFY(!w.isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(worker.isNull(), 5000);
}

void TestTunerWindowAudio::stalled_server_is_reported() {
    TunerWindow w(scan_devices());
    start_on_silence(w);
    if (QTest::currentTestFailed()) {
        return;
    }
    QPointer<AudioThread> worker = current_worker(w);
    QElapsedTimer clock;
    test::ServerStall stall;
    clock.start();
    QVERIFY(stall.stopped());
    auto* start = w.findChild<QPushButton*>("start_btn");
    QTRY_COMPARE_WITH_TIMEOUT(start->text(), QStringLiteral("🎸  START — Włącz Gitarę"), 4000);
    const qint64 shown_after = clock.elapsed();
    qInfo("stall shown %lld ms after the server stopped: %s", shown_after,
          qPrintable(label(w, "status_lbl")->text()));
    QVERIFY2(shown_after < 2000, qPrintable(QString::number(shown_after)));
    QVERIFY(label(w, "status_lbl")
                ->text()
                .startsWith("❌ Błąd audio: " + fault_text(AudioFault::server_silent, QString())));
    QCOMPARE(label(w, "note_lbl")->text(), QStringLiteral("—"));
    QVERIFY(!capture_of(w)->is_capturing());

    // A worker that the server still holds after a stop's time says, when it
    // comes back, that the server answers again: the stall's sentence goes.
    QTest::qWait(STOP_MS + 200);
    const bool held = PortAudioSession::in_use();
    const QString stalled = label(w, "status_lbl")->text();
    stall.resume();
    QTRY_VERIFY_WITH_TIMEOUT(worker.isNull(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!PortAudioSession::in_use(), 10000);
    QTest::qWait(100);
    QCOMPARE(label(w, "status_lbl")->text(), held ? text::STATUS_WAITING : stalled);
    QCOMPARE(start->text(), QStringLiteral("🎸  START — Włącz Gitarę"));
}

void TestTunerWindowAudio::window_never_pauses_on_a_stalled_server() {
    TunerWindow w(scan_devices());
    start_on_silence(w);
    if (QTest::currentTestFailed()) {
        return;
    }
    test::ServerStall stall;
    QVERIFY(stall.stopped());
    // The longest stretch the event loop went without turning, as a 10 ms
    // timer sees it, over STOP, START on the stalled server and STOP again.
    qint64 longest = 0;
    QElapsedTimer since;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    connect(&probe, &QTimer::timeout, this, [&] { longest = std::max(longest, since.restart()); });
    since.start();
    probe.start(10);
    auto* start = w.findChild<QPushButton*>("start_btn");
    for (const char* press : {"STOP", "START", "STOP", "START"}) {
        click_start(w);
        QVERIFY(start->text().contains(QLatin1String(press) == QLatin1String("STOP")
                                           ? QStringLiteral("START")
                                           : QStringLiteral("STOP")));
        QTest::qWait(STOP_MS + 200);
    }
    longest = std::max(longest, since.elapsed());
    qInfo("longest pause of the GUI thread over STOP and START on a stalled server: %lld ms (%s)",
          longest, qPrintable(QGuiApplication::platformName()));
    QVERIFY2(longest < 100, qPrintable(QString::number(longest)));
    click_start(w);
    QVERIFY(!capture_of(w)->is_capturing());
}

void TestTunerWindowAudio::stop_and_restart_on_a_stalled_server() {
    TunerWindow w(scan_devices());
    start_on_silence(w);
    if (QTest::currentTestFailed()) {
        return;
    }
    QPointer<AudioThread> stopped = current_worker(w);
    test::ServerStall stall;
    QVERIFY(stall.stopped());

    QElapsedTimer clock;
    clock.start();
    click_start(w);
    const qint64 stop_took = clock.elapsed();
    qInfo("STOP returned after %lld ms on a stalled server", stop_took);
    QVERIFY2(stop_took < 2000, qPrintable(QString::number(stop_took)));
    QVERIFY(!capture_of(w)->is_capturing());
    QCOMPARE(label(w, "status_lbl")->text(), QStringLiteral("Gitara wyłączona"));

    stall.resume();
    QTRY_VERIFY_WITH_TIMEOUT(stopped.isNull(), 10000);
    click_start(w);
    QVERIFY(capture_of(w)->is_capturing());
    wait_for_silence(w);
    click_start(w);
    QVERIFY(!capture_of(w)->is_capturing());
    // A stop waits a bounded time; a worker slow to close on a busy machine is
    // let go and must still leave PortAudio by itself.
    QTRY_VERIFY_WITH_TIMEOUT(!PortAudioSession::in_use(), 10000);
}

void TestTunerWindowAudio::closing_on_a_stalled_server_is_prompt() {
    auto w = std::make_unique<TunerWindow>(scan_devices());
    start_on_silence(*w);
    if (QTest::currentTestFailed()) {
        return;
    }
    QPointer<AudioThread> worker = current_worker(*w);
    test::ServerStall stall;
    QVERIFY(stall.stopped());
    QElapsedTimer clock;
    clock.start();
    QVERIFY(w->close());
    const qint64 close_took = clock.elapsed();
    qInfo("close returned after %lld ms on a stalled server", close_took);
    QVERIFY2(close_took < 2000, qPrintable(QString::number(close_took)));
    QVERIFY(!w->isVisible());

    // Destroying the window leaves a stuck worker alone; once the server
    // answers, the worker ends by itself and is destroyed.
    QVERIFY(PortAudioSession::in_use());
    w.reset();
    QVERIFY(!worker.isNull());
    stall.resume();
    QTRY_VERIFY_WITH_TIMEOUT(worker.isNull(), 10000);
    // A stop waits a bounded time; a worker slow to close on a busy machine is
    // let go and must still leave PortAudio by itself.
    QTRY_VERIFY_WITH_TIMEOUT(!PortAudioSession::in_use(), 10000);
}

void TestTunerWindowAudio::start_on_a_stalled_server_gives_up() {
    TunerWindow w(scan_devices());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    choose_capture_device(w);
    test::ServerStall stall;
    QVERIFY(stall.stopped());

    // The worker hangs in opening its stream, so it never sees a block.
    QElapsedTimer clock;
    clock.start();
    click_start(w);
    QPointer<AudioThread> worker = current_worker(w);
    QVERIFY(worker);
    auto* start = w.findChild<QPushButton*>("start_btn");
    QTRY_COMPARE_WITH_TIMEOUT(start->text(), QStringLiteral("🎸  START — Włącz Gitarę"), 10000);
    qInfo("START on a stalled server given up after %lld ms", clock.elapsed());
    QVERIFY(label(w, "status_lbl")
                ->text()
                .startsWith("❌ Błąd audio: " + fault_text(AudioFault::server_silent, QString())));
    QVERIFY(!capture_of(w)->is_capturing());

    stall.resume();
    QTRY_VERIFY_WITH_TIMEOUT(worker.isNull(), 10000);
    click_start(w);
    wait_for_silence(w);
    click_start(w);
    QVERIFY(!capture_of(w)->is_capturing());
}

void TestTunerWindowAudio::server_death_offers_start_again() {
    TunerWindow w(scan_devices());
    start_on_silence(w);
    if (QTest::currentTestFailed()) {
        return;
    }

    QElapsedTimer clock;
    clock.start();
    QVERIFY(test::kill_audio_server());
    // Whatever this test finds, the next ones get a server.
    const auto restart = qScopeGuard([] { QVERIFY(test::restart_audio_server()); });
    auto* start = w.findChild<QPushButton*>("start_btn");
    QTRY_COMPARE_WITH_TIMEOUT(start->text(), QStringLiteral("🎸  START — Włącz Gitarę"), 3000);
    qInfo("START offered %lld ms after the server died: %s", clock.elapsed(),
          qPrintable(label(w, "status_lbl")->text()));
    QVERIFY(clock.elapsed() < 2000);
    QVERIFY(label(w, "status_lbl")
                ->text()
                .startsWith("❌ Błąd audio: " + fault_text(AudioFault::server_lost, QString())));
    QVERIFY(!capture_of(w)->is_capturing());
}

QTEST_MAIN(TestTunerWindowAudio)
#include "tuner_window_audio_test.moc"
