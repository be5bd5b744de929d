// The requests to end as the watch takes them: told on the GUI thread, the
// interrupted code's errno untouched, a signal ignored at start left ignored
// (as under nohup), and every handler put back as it was.
#include "app/termination_watch.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include <cerrno>
#include <csignal>

using namespace tonkelo;

namespace {

extern "C" void own_handler(int) {}

using Handler = void (*)(int);

Handler handler_of(int sig) {
    struct sigaction current {};
    sigaction(sig, nullptr, &current);
    return current.sa_handler;
}

// Sets a signal's handler for the life of the object, then puts back what
// was there.
class HandlerFor {
public:
    HandlerFor(int sig, Handler handler)
        : _sig(sig) {
        struct sigaction action {};
        action.sa_handler = handler;
        sigemptyset(&action.sa_mask);
        sigaction(sig, &action, &_saved);
    }
    ~HandlerFor() { sigaction(_sig, &_saved, nullptr); }
    HandlerFor(const HandlerFor&) = delete;
    HandlerFor& operator=(const HandlerFor&) = delete;

private:
    int _sig;
    struct sigaction _saved {};
};

} // namespace

class TerminationWatchTest : public QObject {
    Q_OBJECT

private slots:
    void a_signal_is_told_on_the_gui_thread_data() {
        QTest::addColumn<int>("sig");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGHUP") << SIGHUP;
    }
    void a_signal_is_told_on_the_gui_thread() {
        QFETCH(int, sig);
        const TerminationWatch watch;
        QSignalSpy requested(&watch, &TerminationWatch::requested);
        std::raise(sig);
        QVERIFY(watch.is_requested());
        QVERIFY(requested.wait(5000));
    }

    // Once the wake-up socket is full the handler's write fails; the errno it
    // sets must not reach the code that the signal interrupted.
    void the_interrupted_code_keeps_its_errno() {
        const TerminationWatch watch;
        for (int i = 0; i < 20000; ++i) {
            errno = EDOM;
            std::raise(SIGTERM);
            if (errno != EDOM) {
                QFAIL(qPrintable(QStringLiteral("errno %1 after signal %2").arg(errno).arg(i)));
            }
        }
    }

    void a_signal_ignored_at_start_stays_ignored() {
        const HandlerFor nohup(SIGHUP, SIG_IGN);
        const TerminationWatch watch;
        QSignalSpy requested(&watch, &TerminationWatch::requested);
        QVERIFY(handler_of(SIGHUP) == SIG_IGN);
        std::raise(SIGHUP);
        QTest::qWait(100);
        QVERIFY(requested.isEmpty());
        QVERIFY(handler_of(SIGINT) != SIG_IGN && handler_of(SIGINT) != SIG_DFL);
    }

    void every_handler_is_put_back() {
        const HandlerFor own(SIGTERM, own_handler);
        const HandlerFor background(SIGINT, SIG_IGN);
        const HandlerFor plain(SIGHUP, SIG_DFL);
        {
            const TerminationWatch watch;
            QVERIFY(handler_of(SIGTERM) != own_handler);
            QVERIFY(handler_of(SIGHUP) != SIG_DFL);
        }
        QVERIFY(handler_of(SIGTERM) == own_handler);
        QVERIFY(handler_of(SIGINT) == SIG_IGN);
        QVERIFY(handler_of(SIGHUP) == SIG_DFL);
    }
};

QTEST_GUILESS_MAIN(TerminationWatchTest)
#include "termination_watch_test.moc"
