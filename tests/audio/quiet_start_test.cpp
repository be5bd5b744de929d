// While PortAudio is kept, from its start on, ALSA, JACK and PortAudio
// itself print none of their chatter, while the program's own messages still
// reach the terminal; once it has ended, ALSA's and JACK's printers are back.
// Runs itself as a child, to read what the child printed; run through
// with-pulse.sh, for a server the child can kill.
#include "audio/audio_thread.h"
#include "audio/portaudio_session.h"
#include "audio_server.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include <dlfcn.h>

using namespace tonkelo;

namespace {

constexpr const char* CHILD = "--child";
constexpr const char* KILLING_CHILD = "--kill-server";
constexpr const char* OWN_LINE = "tonkelo-test: the program's own line";
constexpr const char* STARTED = "tonkelo-test: PortAudio started";
constexpr const char* ENDED = "tonkelo-test: PortAudio ended";

// ALSA is asked to open a device it cannot, and JACK to reach a server that
// is not there.
void provoke_library_errors() {
    using PcmOpen = int (*)(void**, const char*, int, int);
    if (auto open = reinterpret_cast<PcmOpen>(dlsym(RTLD_DEFAULT, "snd_pcm_open"))) {
        void* pcm = nullptr;
        std::fprintf(stderr, "open: %d\n", open(&pcm, "tonkelo_broken", 1, 0));
    }
    using ClientOpen = void* (*)(const char*, int, int*, ...);
    if (auto open = reinterpret_cast<ClientOpen>(dlsym(RTLD_DEFAULT, "jack_client_open"))) {
        int status = 0;
        std::fprintf(stderr, "jack:\n");
        open("tonkelo", 1 /* JackNoStartServer */, &status);
    }
    std::fflush(stderr);
}

// PortAudio starts as the program starts it, and the libraries fail while it
// is kept and again after it has ended.
int child_main() {
    {
        const PortAudioSession pa;
        std::fprintf(stderr, "%s\n", STARTED);
        std::fflush(stderr);
        provoke_library_errors();
    }
    std::fprintf(stderr, "%s\n", ENDED);
    provoke_library_errors();
    std::fflush(nullptr);
    return 0;
}

template <typename Done> bool wait_until(Done done, int ms) {
    for (int waited = 0; !done(); waited += 10) {
        if (waited >= ms) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// A capture whose server is killed under it, as a crash would: PortAudio's
// ALSA layer then fails a check at every step of the stream's end.
int killing_child_main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const PortAudioSession pa;
    std::atomic<int> blocks{0};
    std::atomic<bool> failed{false};
    auto* worker = new AudioThread(test::capture_device());
    QObject::connect(
        worker, &AudioThread::silence, worker, [&blocks] { ++blocks; }, Qt::DirectConnection);
    QObject::connect(
        worker, &AudioThread::failed, worker, [&failed] { failed = true; }, Qt::DirectConnection);
    worker->start();
    if (!wait_until([&blocks] { return blocks >= 3; }, 15000) || !test::kill_audio_server() ||
        !wait_until([&failed] { return failed.load(); }, 5000)) {
        return 3;
    }
    worker->stop();
    if (worker->wait(5000)) {
        delete worker;
    }
    std::fprintf(stderr, "%s\n", OWN_LINE);
    std::fflush(nullptr);
    return 0;
}

} // namespace

class TestQuietStart : public QObject {
    Q_OBJECT

private slots:
    void libraries_are_quiet_while_portaudio_is_kept() {
        // A device whose plugin is missing: every probe of it fails aloud.
        QTemporaryDir home;
        QVERIFY(home.isValid());
        QFile asoundrc(home.filePath(".asoundrc"));
        QVERIFY(asoundrc.open(QIODevice::WriteOnly));
        asoundrc.write("pcm.tonkelo_broken { type tonkelo_missing_plugin }\n");
        asoundrc.close();

        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.path());
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {CHILD});
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitCode(), 0);
        const QString err = QString::fromLocal8Bit(child.readAllStandardError());
        const qsizetype started = err.indexOf(QLatin1String(STARTED));
        const qsizetype ended = err.indexOf(QLatin1String(ENDED));
        QVERIFY2(started >= 0 && ended > started, qPrintable(err));
        QVERIFY2(err.left(started).trimmed().isEmpty(), qPrintable(err));
        // Only the program's own lines while PortAudio is kept.
        for (const QString& line : err.mid(started, ended - started).split(u'\n')) {
            QVERIFY2(line.isEmpty() || line == QLatin1String(STARTED) ||
                         line.startsWith(QLatin1String("open: ")) || line == QLatin1String("jack:"),
                     qPrintable(err));
        }
        // Whatever is loaded speaks up again afterwards.
        const QString after = err.mid(ended);
        const qsizetype alsa = after.indexOf(QLatin1String("open: "));
        const qsizetype jack = after.indexOf(QLatin1String("jack:\n"));
        if (alsa >= 0) {
            QVERIFY2(after.left(alsa).contains(QLatin1String("ALSA lib")), qPrintable(after));
        }
        if (jack >= 0) {
            QVERIFY2(after.mid(jack + 6).contains(QLatin1String("server"), Qt::CaseInsensitive),
                     qPrintable(after));
        }
    }

    void a_killed_server_leaves_the_terminal_quiet() {
        QVERIFY2(test::audio_server_present(), "run this test through with-pulse.sh");
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {KILLING_CHILD});
        const bool finished = child.waitForFinished(60000);
        QVERIFY(test::restart_audio_server());
        QVERIFY(finished);
        const QString err = QString::fromLocal8Bit(child.readAllStandardError());
        QCOMPARE(child.exitCode(), 0);
        QVERIFY2(err.contains(QLatin1String(OWN_LINE)), qPrintable(err));
        QVERIFY2(!err.contains(QLatin1String("Expression '")), qPrintable(err));
        QVERIFY2(!err.contains(QLatin1String("ALSA lib")), qPrintable(err));
    }
};

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], CHILD) == 0) {
        return child_main();
    }
    if (argc > 1 && std::strcmp(argv[1], KILLING_CHILD) == 0) {
        return killing_child_main(argc, argv);
    }
    QCoreApplication app(argc, argv);
    TestQuietStart test;
    return QTest::qExec(&test, argc, argv);
}

#include "quiet_start_test.moc"
