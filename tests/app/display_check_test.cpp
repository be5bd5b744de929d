/*
 * Feeds display_problem with made-up environments, arguments and plugin folders, and compares its
 * message with the one each table row expects. initTestCase saves the real variables and builds
 * one temporary folder holding a live socket, a dead socket and three plugin folders, on which the
 * later slots rely. Each check then goes through problem_for, which rewrites the process
 * environment, and cleanupTestCase puts the saved values back. The last slot swaps the imitation
 * plugin folders for the ones platform_plugin_dirs reports.
 */
#include "app/display_check.h"

#include <QDir>
#include <QFile>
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

// The index of a name here is also its index in _saved and _was_set. A variable that a row sets
// must be listed, or it would leak into the following rows and never be restored.
const char* const VARIABLES[] = {"DISPLAY",         "WAYLAND_DISPLAY", "WAYLAND_SOCKET",
                                 "XDG_RUNTIME_DIR", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"};

// What the check says for this environment ("NAME=value" each, unnamed ones
// unset), these arguments after the program's name and these folders of
// platform plugins.
std::string problem_for(const QStringList& environment, const QStringList& arguments,
                        const std::vector<std::string>& plugin_dirs) {
    // Clearing comes first, so that neither the session running the test nor the previous row can
    // supply a display.
    for (const char* name : VARIABLES) {
        qunsetenv(name);
    }
    for (const QString& setting : environment) {
        // Splits at the first equals sign, so a value may hold more of them.
        // "QT_QPA_PLATFORM=wayland" splits at index 15 into left(15) and mid(16).
        const qsizetype eq = setting.indexOf(QLatin1Char('='));
        qputenv(setting.left(eq).toLocal8Bit(), setting.mid(eq + 1).toLocal8Bit());
    }
    // Owns the bytes that argv only points into, so it must outlive the call below. The pointers
    // are taken once all arguments are stored.
    std::vector<QByteArray> storage{QByteArrayLiteral("tonkelo")};
    for (const QString& argument : arguments) {
        storage.push_back(argument.toLocal8Bit());
    }
    std::vector<char*> argv;
    for (QByteArray& argument : storage) {
        argv.push_back(argument.data());
    }
    // The closing null is not counted: "-platform wayland" gives a count of 3 and four entries in
    // argv.
    argv.push_back(nullptr);
    return display_problem(static_cast<int>(storage.size()), argv.data(), plugin_dirs);
}

} // namespace

class DisplayCheckTest : public QObject {
    Q_OBJECT

    QTemporaryDir _runtime_dir;
    // Stays open for the whole run, because the live rows need somebody behind the socket. -1
    // means there is nothing to close.
    int _listener = -1;
    QByteArray _saved[std::size(VARIABLES)];
    // Tells an unset variable from one set to an empty value; qgetenv returns an empty array for
    // both.
    bool _was_set[std::size(VARIABLES)] = {};

private slots:
    // A compositor's socket that accepts connections, as a live one does.
    void initTestCase() {
        // Saved before the first QVERIFY, since a failing one leaves this slot early and the
        // cleanup would then unset variables that had been set.
        for (std::size_t i = 0; i < std::size(VARIABLES); ++i) {
            _was_set[i] = qEnvironmentVariableIsSet(VARIABLES[i]);
            _saved[i] = qgetenv(VARIABLES[i]);
        }
        QVERIFY(_runtime_dir.isValid());
        const QByteArray path = QFile::encodeName(_runtime_dir.filePath(QStringLiteral("wl-live")));
        sockaddr_un address{};
        // Strictly less, because the copy below takes size() + 1 bytes to include the terminating
        // zero.
        QVERIFY(static_cast<std::size_t>(path.size()) < sizeof(address.sun_path));
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), path.size() + 1);
        _listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(_listener >= 0);
        QVERIFY(::bind(_listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) ==
                0);
        // Nothing here calls accept: a client's connect succeeds once the kernel has queued it,
        // and the backlog bounds that queue.
        QVERIFY(::listen(_listener, 8) == 0);
        // A socket file with nobody behind it, as a compositor that died leaves.
        const QByteArray dead = QFile::encodeName(_runtime_dir.filePath(QStringLiteral("wl-dead")));
        // Reuses the address without a new length check: "wl-dead" is as long as "wl-live", so it
        // fits and overwrites the old path completely.
        std::memcpy(address.sun_path, dead.constData(), dead.size() + 1);
        // Bound but never listening. Closing it leaves the socket file in place, so the path
        // exists while a connection to it is refused.
        const int gone = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(::bind(gone, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0);
        ::close(gone);

        // Platform plugin folders: Qt with its Wayland plugin, without it,
        // and one with its plugins built in (no files).
        for (const char* dir : {"all", "x11", "builtin"}) {
            QVERIFY(QDir(_runtime_dir.path()).mkdir(QLatin1String(dir)));
        }
        // Creates empty files, so the rows using them can depend on plugin names only, not on
        // loading a plugin. The folders must exist already.
        const auto touch = [this](const char* name) {
            QFile file(_runtime_dir.filePath(QLatin1String(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        };
        touch("all/libqxcb.so");
        touch("all/libqwayland-generic.so");
        touch("x11/libqxcb.so");
        touch("x11/libqoffscreen.so");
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

    // Values are streamed in the order of the columns: environment, arguments, expected, plugins.
    void finds_what_qt_would_not_data() {
        const QString runtime = QStringLiteral("XDG_RUNTIME_DIR=") + _runtime_dir.path();
        const QString live_path = _runtime_dir.filePath(QStringLiteral("wl-live"));
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<QStringList>("arguments");
        // Empty: fine; else a word the message must hold.
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("plugins");
        // These three fragments tell the failures apart: compositor out of reach, no display at
        // all, and Wayland plugin absent.
        const QString wayland = QStringLiteral("Wayland");
        const QString none = QStringLiteral("nie ma ekranu");
        const QString no_plugin = QStringLiteral("qt6-wayland");
        const QString all = QStringLiteral("all");

        QTest::newRow("nothing at all") << QStringList{} << QStringList{} << none << all;
        QTest::newRow("X11") << QStringList{"DISPLAY=:0"} << QStringList{} << QString{} << all;
        QTest::newRow("live compositor")
            << QStringList{runtime, "WAYLAND_DISPLAY=wl-live"} << QStringList{} << QString{} << all;
        QTest::newRow("dead compositor")
            << QStringList{runtime, "WAYLAND_DISPLAY=wl-dead"} << QStringList{} << wayland << all;
        QTest::newRow("missing socket")
            << QStringList{runtime, "WAYLAND_DISPLAY=wl-none"} << QStringList{} << wayland << all;
        // A relative socket name cannot be resolved without the runtime folder, even though the
        // socket is alive. The next row shows that an absolute path does not need it.
        QTest::newRow("no runtime folder")
            << QStringList{"WAYLAND_DISPLAY=wl-live"} << QStringList{} << wayland << all;
        QTest::newRow("absolute socket path")
            << QStringList{"WAYLAND_DISPLAY=" + live_path} << QStringList{} << QString{} << all;
        QTest::newRow("socket handed over")
            << QStringList{"WAYLAND_SOCKET=3"} << QStringList{"-platform", "wayland"} << QString{}
            << all;
        // Qt falls back to X11 when the compositor is gone.
        QTest::newRow("dead compositor, X11 there")
            << QStringList{runtime, "WAYLAND_DISPLAY=wl-dead", "DISPLAY=:0"} << QStringList{}
            << QString{} << all;
        // DISPLAY does not rescue this row: naming only wayland rules out the fallback that the
        // row above relies on.
        QTest::newRow("Wayland named, dead") << QStringList{runtime, "WAYLAND_DISPLAY=wl-dead",
                                                            "QT_QPA_PLATFORM=wayland", "DISPLAY=:0"}
                                             << QStringList{} << wayland << all;
        QTest::newRow("Wayland named, default socket gone")
            << QStringList{runtime, "QT_QPA_PLATFORM=wayland"} << QStringList{} << wayland << all;
        QTest::newRow("Wayland named with options, live")
            << QStringList{runtime, "WAYLAND_DISPLAY=wl-live", "QT_QPA_PLATFORM=wayland-egl:foo"}
            << QStringList{} << QString{} << all;
        QTest::newRow("Wayland then X11, X11 there")
            << QStringList{runtime, "WAYLAND_DISPLAY=wl-dead", "QT_QPA_PLATFORM=wayland;xcb",
                           "DISPLAY=:0"}
            << QStringList{} << QString{} << all;
        // With both entries of the list failing, the message is expected to be about Wayland, the
        // first one.
        QTest::newRow("Wayland then X11, neither")
            << QStringList{runtime, "WAYLAND_DISPLAY=wl-dead", "QT_QPA_PLATFORM=wayland;xcb"}
            << QStringList{} << wayland << all;
        // The live compositor must not count here, because only xcb is named.
        QTest::newRow("X11 named, no display")
            << QStringList{"QT_QPA_PLATFORM=xcb", runtime, "WAYLAND_DISPLAY=wl-live"}
            << QStringList{} << none << all;
        QTest::newRow("X11 display as argument")
            << QStringList{"QT_QPA_PLATFORM=xcb"} << QStringList{"-display", ":1"} << QString{}
            << all;
        // The variable alone would fail, as no compositor is set, so passing proves that the
        // argument was used.
        QTest::newRow("argument wins over the variable")
            << QStringList{"QT_QPA_PLATFORM=wayland"} << QStringList{"-platform", "offscreen"}
            << QString{} << all;
        QTest::newRow("argument names a dead compositor")
            << QStringList{"QT_QPA_PLATFORM=offscreen", runtime, "WAYLAND_DISPLAY=wl-dead"}
            << QStringList{"--platform", "wayland"} << wayland << all;
        QTest::newRow("platform Qt checks itself")
            << QStringList{"QT_QPA_PLATFORM=offscreen"} << QStringList{} << QString{} << all;

        const QStringList live{runtime, "WAYLAND_DISPLAY=wl-live"};
        // The socket is alive in this group, so a complaint can only come from the plugin folder.
        QTest::newRow("Wayland named, no plugin") << (live + QStringList{"QT_QPA_PLATFORM=wayland"})
                                                  << QStringList{} << no_plugin << "x11";
        QTest::newRow("Wayland named, plugins built in")
            << (live + QStringList{"QT_QPA_PLATFORM=wayland"}) << QStringList{} << QString{}
            << "builtin";
        QTest::newRow("Qt's choice, no plugin, no X11")
            << live << QStringList{} << no_plugin << "x11";
        QTest::newRow("Qt's choice, no plugin, X11 there")
            << (live + QStringList{"DISPLAY=:0"}) << QStringList{} << QString{} << "x11";
        QTest::newRow("Wayland then X11, no plugin, X11 there")
            << (live + QStringList{"QT_QPA_PLATFORM=wayland;xcb", "DISPLAY=:0"}) << QStringList{}
            << QString{} << "x11";
    }

    void finds_what_qt_would_not() {
        QFETCH(QStringList, environment);
        QFETCH(QStringList, arguments);
        QFETCH(QString, expected);
        QFETCH(QString, plugins);
        const std::vector<std::string> dirs{_runtime_dir.filePath(plugins).toStdString()};
        const QString problem = QString::fromStdString(problem_for(environment, arguments, dirs));
        // Handled apart because contains() is true for an empty string, which would let an
        // unexpected message pass.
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

    // This Qt's own folders hold its X11 plugin and, as the tests install
    // qt6-wayland, its Wayland one: a live compositor passes.
    void finds_this_qts_platform_plugins() {
        // Collected over all folders, since the two plugins may lie in different ones.
        bool x11 = false;
        bool wayland = false;
        for (const std::string& dir : platform_plugin_dirs()) {
            const QDir folder(QString::fromStdString(dir));
            x11 = x11 || folder.exists(QStringLiteral("libqxcb.so"));
            wayland = wayland || !folder.entryList({QStringLiteral("libqwayland*")}).isEmpty();
        }
        QVERIFY(x11);
        QVERIFY(wayland);
        const QStringList live{QStringLiteral("XDG_RUNTIME_DIR=") + _runtime_dir.path(),
                               "WAYLAND_DISPLAY=wl-live", "QT_QPA_PLATFORM=wayland"};
        QCOMPARE(problem_for(live, {}, platform_plugin_dirs()), std::string{});
    }
};

// Creates no application object, so the test itself needs no display while it changes the
// variables Qt would read.
QTEST_APPLESS_MAIN(DisplayCheckTest)
#include "display_check_test.moc"
