#include "app/display_check.h"
#include "app/splash_screen.h"
#include "app/startup.h"
#include "audio/device_scan.h"
#include "audio/portaudio_session.h"
#include "window/tuner_window.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char* argv[]) {
    using namespace tonkelo;

    // Qt aborts with a core dump when it reaches no display; a plain line
    // saying what to do is kinder.
    if (const std::string problem = display_problem(argc, argv); !problem.empty()) {
        std::fprintf(stderr, "%s\n", problem.c_str());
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
