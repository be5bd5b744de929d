#include "app/splash_screen.h"
#include "app/startup.h"
#include "audio/device_scan.h"
#include "audio/portaudio_session.h"
#include "window/tuner_window.h"

#include <QApplication>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// On X11 and Wayland desktops Qt aborts with a core dump when it finds no
// display; a plain message saying what to do is kinder.
bool display_missing(int argc, char** argv) {
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN) && !defined(Q_OS_ANDROID)
    if (!qEnvironmentVariableIsEmpty("DISPLAY") ||
        !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
        !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        return false;
    }
    // A platform named on the command line (say -platform offscreen) needs none.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0) {
            return false;
        }
    }
    return true;
#else
    (void)argc;
    (void)argv;
    return false;
#endif
}

} // namespace

int main(int argc, char* argv[]) {
    using namespace tonkelo;

    if (display_missing(argc, argv)) {
        std::fputs("tonkelo: no display found (DISPLAY and WAYLAND_DISPLAY are unset); run it "
                   "from a desktop session, or headless with: xvfb-run tonkelo\n",
                   stderr);
        return 1;
    }

    const auto app = create_application(argc, argv);

    // Declared before the window so that PortAudio outlives every capture
    // worker. When it fails to start, the window still opens with the default
    // entry alone and reports the failure once capture is tried.
    const PortAudioSession portaudio;

    TunerWindow window(scan_devices());

    SplashScreen splash;
    splash.show();
    QApplication::processEvents();

    Startup startup(&window);
    QObject::connect(&splash, &SplashScreen::done, &startup, &Startup::on_splash_done);

    const int status = app->exec();
    if (window.capture_stuck()) {
        // A capture worker is still inside PortAudio, on an audio server that
        // stopped answering: neither PortAudio nor Qt can be shut down under
        // it, and the server may never resume. Leave without either.
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}
