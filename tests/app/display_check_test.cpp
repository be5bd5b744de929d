#include "app/display_check.h"

#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace tonkelo;

namespace {

const char* const VARIABLES[] = {"DISPLAY",         "WAYLAND_DISPLAY", "WAYLAND_SOCKET",
                                 "XDG_RUNTIME_DIR", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"};

// What the check says for this environment ("NAME=value" each, unnamed ones
// unset) and these arguments after the program's name.
std::string problem_for(const QStringList& environment, const QStringList& arguments) {
    for (const char* name : VARIABLES) {
        qunsetenv(name);
    }
    for (const QString& setting : environment) {
        const qsizetype eq = setting.indexOf(QLatin1Char('='));
        qputenv(setting.left(eq).toLocal8Bit(), setting.mid(eq + 1).toLocal8Bit());
    }
    std::vector<QByteArray> storage{QByteArrayLiteral("tonkelo")};
    for (const QString& argument : arguments) {
        storage.push_back(argument.toLocal8Bit());
    }
    std::vector<char*> argv;
    for (QByteArray& argument : storage) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    return display_problem(static_cast<int>(storage.size()), argv.data());
}

} // namespace

class DisplayCheckTest : public QObject {
    Q_OBJECT

    QTemporaryDir _runtime_dir;
    int _listener = -1;
    QByteArray _saved[std::size(VARIABLES)];
    bool _was_set[std::size(VARIABLES)] = {};

private slots:
    // A compositor's socket that accepts connections, as a live one does.
    void initTestCase() {
        for (std::size_t i = 0; i < std::size(VARIABLES); ++i) {
            _was_set[i] = qEnvironmentVariableIsSet(VARIABLES[i]);
            _saved[i] = qgetenv(VARIABLES[i]);
        }
        QVERIFY(_runtime_dir.isValid());
        const QByteArray path = QFile::encodeName(_runtime_dir.filePath(QStringLiteral("wl-live")));
        sockaddr_un address{};
        QVERIFY(static_cast<std::size_t>(path.size()) < sizeof(address.sun_path));
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), path.size() + 1);
        _listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(_listener >= 0);
        QVERIFY(::bind(_listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) ==
                0);
        QVERIFY(::listen(_listener, 8) == 0);
        // A socket file with nobody behind it, as a compositor that died leaves.
        const QByteArray dead = QFile::encodeName(_runtime_dir.filePath(QStringLiteral("wl-dead")));
        std::memcpy(address.sun_path, dead.constData(), dead.size() + 1);
        const int gone = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(::bind(gone, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0);
        ::close(gone);
    }
    void cleanupTestCase() {
        if (_listener >= 0) {
            ::close(_listener);
        }
        for (std::size_t i = 0; i < std::size(VARIABLES); ++i) {
            if (_was_set[i]) {
                qputenv(VARIABLES[i], _saved[i]);
            } else {
                qunsetenv(VARIABLES[i]);
            }
        }
    }

    void finds_what_qt_would_not_data() {
        const QString runtime = QStringLiteral("XDG_RUNTIME_DIR=") + _runtime_dir.path();
        const QString live_path = _runtime_dir.filePath(QStringLiteral("wl-live"));
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<QStringList>("arguments");
        // Empty: fine; else a word the message must hold.
        QTest::addColumn<QString>("expected");
        const QString wayland = QStringLiteral("Wayland");
        const QString none = QStringLiteral("nie ma ekranu");

        QTest::newRow("nothing at all") << QStringList{} << QStringList{} << none;
        QTest::newRow("X11") << QStringList{"DISPLAY=:0"} << QStringList{} << QString{};
        QTest::newRow("live compositor")
            << QStringList{runtime, "WAYLAND_DISPLAY=wl-live"} << QStringList{} << QString{};
        QTest::newRow("dead compositor")
            << QStringList{runtime, "WAYLAND_DISPLAY=wl-dead"} << QStringList{} << wayland;
        QTest::newRow("missing socket")
            << QStringList{runtime, "WAYLAND_DISPLAY=wl-none"} << QStringList{} << wayland;
        QTest::newRow("no runtime folder")
            << QStringList{"WAYLAND_DISPLAY=wl-live"} << QStringList{} << wayland;
        QTest::newRow("absolute socket path")
            << QStringList{"WAYLAND_DISPLAY=" + live_path} << QStringList{} << QString{};
        QTest::newRow("socket handed over")
            << QStringList{"WAYLAND_SOCKET=3"} << QStringList{"-platform", "wayland"} << QString{};
        // Qt falls back to X11 when the compositor is gone.
        QTest::newRow("dead compositor, X11 there")
            << QStringList{runtime, "WAYLAND_DISPLAY=wl-dead", "DISPLAY=:0"} << QStringList{}
            << QString{};
        QTest::newRow("Wayland named, dead") << QStringList{runtime, "WAYLAND_DISPLAY=wl-dead",
                                                            "QT_QPA_PLATFORM=wayland", "DISPLAY=:0"}
                                             << QStringList{} << wayland;
        QTest::newRow("Wayland named, default socket gone")
            << QStringList{runtime, "QT_QPA_PLATFORM=wayland"} << QStringList{} << wayland;
        QTest::newRow("Wayland named with options, live")
            << QStringList{runtime, "WAYLAND_DISPLAY=wl-live", "QT_QPA_PLATFORM=wayland-egl:foo"}
            << QStringList{} << QString{};
        QTest::newRow("Wayland then X11, X11 there")
            << QStringList{runtime, "WAYLAND_DISPLAY=wl-dead", "QT_QPA_PLATFORM=wayland;xcb",
                           "DISPLAY=:0"}
            << QStringList{} << QString{};
        QTest::newRow("Wayland then X11, neither")
            << QStringList{runtime, "WAYLAND_DISPLAY=wl-dead", "QT_QPA_PLATFORM=wayland;xcb"}
            << QStringList{} << wayland;
        QTest::newRow("X11 named, no display")
            << QStringList{"QT_QPA_PLATFORM=xcb", runtime, "WAYLAND_DISPLAY=wl-live"}
            << QStringList{} << none;
        QTest::newRow("X11 display as argument")
            << QStringList{"QT_QPA_PLATFORM=xcb"} << QStringList{"-display", ":1"} << QString{};
        QTest::newRow("argument wins over the variable")
            << QStringList{"QT_QPA_PLATFORM=wayland"} << QStringList{"-platform", "offscreen"}
            << QString{};
        QTest::newRow("argument names a dead compositor")
            << QStringList{"QT_QPA_PLATFORM=offscreen", runtime, "WAYLAND_DISPLAY=wl-dead"}
            << QStringList{"--platform", "wayland"} << wayland;
        QTest::newRow("platform Qt checks itself")
            << QStringList{"QT_QPA_PLATFORM=offscreen"} << QStringList{} << QString{};
    }
    void finds_what_qt_would_not() {
        QFETCH(QStringList, environment);
        QFETCH(QStringList, arguments);
        QFETCH(QString, expected);
        const QString problem = QString::fromStdString(problem_for(environment, arguments));
        if (expected.isEmpty()) {
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
            return;
        }
        QVERIFY2(problem.contains(expected), qPrintable(problem));
        // One line, named after the program, saying what to do.
        QVERIFY(problem.startsWith(QLatin1String("tonkelo: ")));
        QVERIFY(!problem.contains(QLatin1Char('\n')));
        QVERIFY(problem.contains(QLatin1String("uruchom")));
    }
};

QTEST_APPLESS_MAIN(DisplayCheckTest)
#include "display_check_test.moc"
