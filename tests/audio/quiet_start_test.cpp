// PortAudio's start prints none of ALSA's and JACK's chatter, while the
// program's own messages and the libraries' later errors still reach the
// terminal. Runs itself as a child, to read what the child printed.
#include "audio/portaudio_session.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <cstring>

#include <dlfcn.h>

using namespace tonkelo;

namespace {

constexpr const char* CHILD = "--child";
constexpr const char* STARTED = "tonkelo-test: PortAudio started";

// PortAudio starts as the program starts it; then ALSA is asked to open a
// device it cannot, and JACK to reach a server that is not there.
int child_main() {
    {
        const PortAudioSession pa;
        std::fprintf(stderr, "%s\n", STARTED);
        std::fflush(stderr);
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
    }
    std::fflush(nullptr);
    return 0;
}

} // namespace

class TestQuietStart : public QObject {
    Q_OBJECT

private slots:
    void start_is_quiet_and_later_errors_are_not() {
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
        QVERIFY2(started >= 0, qPrintable(err));
        const QString during = err.left(started);
        const QString after = err.mid(started);
        QVERIFY2(during.trimmed().isEmpty(), qPrintable(during));
        // Whatever is loaded still speaks up afterwards.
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
};

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], CHILD) == 0) {
        return child_main();
    }
    QCoreApplication app(argc, argv);
    TestQuietStart test;
    return QTest::qExec(&test, argc, argv);
}

#include "quiet_start_test.moc"
