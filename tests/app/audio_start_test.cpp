#include "app/audio_start.h"
#include "app/termination_watch.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <csignal>
#include <future>
#include <memory>

using namespace tonkelo;

namespace {

// A start that returns only when the test lets it, as one held by a sound
// server that stopped answering.
class HeldStart {
public:
    AudioStart::Work work() {
        return [future = _release.get_future().share()] {
            future.wait();
            AudioStartResult result;
            result.devices.devices.push_back(DeviceRecord{3, QStringLiteral("Zestaw"), 2});
            return result;
        };
    }
    void release() {
        if (!_released) {
            _released = true;
            _release.set_value();
        }
    }

private:
    std::promise<void> _release;
    bool _released = false;
};

QWidget* shown_notice() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String("start_notice") && widget->isVisible()) {
            return widget;
        }
    }
    return nullptr;
}

} // namespace

class AudioStartTest : public QObject {
    Q_OBJECT

private slots:
    void a_quick_start_shows_no_notice() {
        AudioStart start([] {
            AudioStartResult result;
            result.devices.complete = false;
            return result;
        });
        bool notice_seen = false;
        QTimer watch;
        connect(&watch, &QTimer::timeout, this, [&] { notice_seen |= shown_notice() != nullptr; });
        watch.start(5);
        QVERIFY(wait_for_start(start, nullptr, 1000));
        QVERIFY(start.is_done());
        QVERIFY(!notice_seen);
        QVERIFY(!start.take_result().devices.complete);
    }

    // The GUI keeps running while it waits, tells the user after the delay,
    // and goes on when the start returns.
    void a_held_start_is_told_then_goes_on() {
        HeldStart held;
        AudioStart start(held.work());
        constexpr int NOTICE_AFTER_MS = 300;
        QElapsedTimer clock;
        clock.start();
        qint64 notice_at = -1;
        int ticks = 0;
        QTimer watch;
        connect(&watch, &QTimer::timeout, this, [&] {
            ++ticks;
            if (notice_at < 0 && shown_notice()) {
                notice_at = clock.elapsed();
                QWidget* notice = shown_notice();
                QCOMPARE(notice->findChild<QLabel*>("notice_text")->text(),
                         QStringLiteral("Serwer dźwięku nie odpowiada – czekam…"));
                auto* quit = notice->findChild<QPushButton*>("notice_quit");
                QVERIFY(quit && quit->isVisible());
                QVERIFY(!quit->accessibleName().isEmpty());
                // Waiting on: still held some time after the notice.
                QTimer::singleShot(300, this, [&held] { held.release(); });
            }
        });
        watch.start(10);

        QVERIFY(wait_for_start(start, nullptr, NOTICE_AFTER_MS));
        QVERIFY2(notice_at >= NOTICE_AFTER_MS * 95 / 100, qPrintable(QString::number(notice_at)));
        QVERIFY(clock.elapsed() >= notice_at + 250);
        // The event loop ran all along: ticks of 10 ms over at least 0.55 s.
        QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));
        QVERIFY(!shown_notice());
        const AudioStartResult result = start.take_result();
        QCOMPARE(result.devices.devices.size(), 1);
        QCOMPARE(result.devices.devices.front().name, QStringLiteral("Zestaw"));
    }

    // A request to end that comes just before the start returns, so that both
    // reach the event loop in one pass, still ends the wait.
    void a_request_to_end_just_before_the_start_returns_wins() {
        const TerminationWatch termination;
        AudioStart start([] {
            std::raise(SIGTERM);
            return AudioStartResult{};
        });
        QVERIFY(!wait_for_start(start, &termination, 10000));
        QVERIFY(termination.is_requested());
    }

    void quitting_ends_the_wait_while_the_start_is_held_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("button") << QStringLiteral("button");
        QTest::newRow("window closed") << QStringLiteral("close");
        QTest::newRow("SIGTERM") << QStringLiteral("SIGTERM");
        QTest::newRow("SIGINT") << QStringLiteral("SIGINT");
    }
    void quitting_ends_the_wait_while_the_start_is_held() {
        QFETCH(QString, how);
        auto held = std::make_unique<HeldStart>();
        auto start = std::make_unique<AudioStart>(held->work());
        const TerminationWatch termination;
        QTimer watch;
        connect(&watch, &QTimer::timeout, this, [&] {
            QWidget* notice = shown_notice();
            if (!notice) {
                return;
            }
            watch.stop();
            if (how == QLatin1String("button")) {
                QTest::mouseClick(notice->findChild<QPushButton*>("notice_quit"), Qt::LeftButton);
            } else if (how == QLatin1String("close")) {
                notice->close();
            } else {
                std::raise(how == QLatin1String("SIGTERM") ? SIGTERM : SIGINT);
            }
        });
        watch.start(10);
        // Should the quit go unheard, the wait ends with the start instead.
        QTimer unheard;
        unheard.setSingleShot(true);
        connect(&unheard, &QTimer::timeout, this, [&] { held->release(); });
        unheard.start(10000);

        QVERIFY(!wait_for_start(*start, &termination, 100));
        QVERIFY(!start->is_done());
        QVERIFY(!shown_notice());
        // The owner may go before the held start returns; the thread finishes
        // on its own state afterwards.
        start.reset();
        held->release();
        QTest::qWait(50);
    }
};

QTEST_MAIN(AudioStartTest)
#include "audio_start_test.moc"
