// Where Qt reaches no windowing system, creating the application ends the
// program with a plain line and status 1 instead of Qt's abort. Runs itself
// as a child, to read what the child printed and how it ended.
#include "app/application.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <memory>

using namespace tonkelo;

namespace {

// The parent passes this argument and main() looks for it in argv[1], so both sides must use the
// same text.
constexpr const char* CHILD = "--child";

} // namespace

class NoDisplayTest : public QObject {
    Q_OBJECT

private slots:
    void no_display_is_said_plainly_data() {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("reason");
        QTest::newRow("X11 without DISPLAY") << "xcb"
                                             << "could not connect to display";
        QTest::newRow("Wayland without a compositor") << "wayland"
                                                      << "wl_display";
        // Qt tries a semicolon-separated list from left to right, so wayland fails first and the
        // text looked for is that of xcb, the last one tried.
        QTest::newRow("neither") << "wayland;xcb"
                                 << "could not connect to display";
    }
    void no_display_is_said_plainly() {
        QFETCH(QString, platform);
        QFETCH(QString, reason);
        // A fresh, empty directory holds no compositor socket, so the Wayland client finds nothing
        // to connect to even on a desktop that runs one.
        QTemporaryDir runtime_dir;
        QVERIFY(runtime_dir.isValid());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        // Set rather than removed: with the variable unset, the Wayland client library falls back
        // to the name wayland-0.
        env.insert("WAYLAND_DISPLAY", "tonkelo-test-nowhere");
        env.insert("XDG_RUNTIME_DIR", runtime_dir.path());
        env.insert("QT_QPA_PLATFORM", platform);
        QProcess child;
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {CHILD});
        QVERIFY(child.waitForFinished(30000));
        const QString err = QString::fromLocal8Bit(child.readAllStandardError());
        // An abort would show as CrashExit, and the exit code means something only after a normal
        // exit.
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 1);
        QVERIFY2(err.trimmed().endsWith(QString::fromUtf8(NO_DISPLAY_TEXT)), qPrintable(err));
        // Qt's own account of what failed comes first.
        QVERIFY2(err.contains(reason), qPrintable(err));
    }

    // The counterpart: the offscreen platform needs no display, so the child gets past
    // create_application() and returns 0.
    void a_display_is_taken() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        QProcess child;
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {CHILD});
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitCode(), 0);
        QVERIFY(!child.readAllStandardError().contains("tonkelo:"));
    }
};

int main(int argc, char** argv) {
    // Handled before any application object exists, as a process may hold only one. The parent
    // makes a plain QCoreApplication, which loads no platform plugin, so the test itself runs
    // without a display.
    if (argc > 1 && std::strcmp(argv[1], CHILD) == 0) {
        const auto app = create_application(argc, argv);
        return 0;
    }
    QCoreApplication app(argc, argv);
    NoDisplayTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "no_display_test.moc"
