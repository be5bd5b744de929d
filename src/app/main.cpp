#include "app/application.h"
#include "app/audio_start.h"
#include "app/fade_in.h"
#include "app/splash_screen.h"
#include "app/termination_watch.h"
#include "audio/capture_limits.h"
#include "audio/portaudio_session.h"
#include "window/tuner_window.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// The one way out. A thread still inside PortAudio is held by a sound server
// that stopped answering, which may never resume, and neither PortAudio nor
// Qt can be shut down under it: then the process ends here, at once.
int leave(int status) {
    if (!tonkelo::PortAudioSession::wait_until_unused(tonkelo::EXIT_WAIT_MS)) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}

} // namespace

int main(int argc, char* argv[]) {
    using namespace tonkelo;

    const auto app = create_application(argc, argv);
    // Requests to end (SIGTERM, SIGINT, SIGHUP) from here on.
    const TerminationWatch termination;

    // PortAudio starts before the window, whose device list it fills, but on
    // a thread of its own: a sound server that stopped answering holds it
    // there while a notice tells the user so.
    AudioStart audio_start;
    if (!wait_for_start(audio_start, &termination)) {
        return leave(0);
    }
    AudioStartResult audio = audio_start.take_result();
    // Declared before the window, so that PortAudio outlives every capture
    // worker. When it failed to start, the window still opens with the
    // default entry alone and reports the failure once capture is tried.
    const std::unique_ptr<PortAudioSession> portaudio = std::move(audio.session);

    TunerWindow window(audio.devices);

    SplashScreen splash;
    FadeIn fade_in(&window);
    QObject::connect(&splash, &SplashScreen::done, &fade_in, &FadeIn::on_splash_done);
    // A request to end closes the program as its window's close would; during
    // the splash there is nothing to close but the splash. Connected before
    // any event is handled, so that none is missed.
    QObject::connect(&termination, &TerminationWatch::requested, &splash, [&] {
        QObject::disconnect(&splash, &SplashScreen::done, &fade_in, &FadeIn::on_splash_done);
        QApplication::closeAllWindows();
        QCoreApplication::quit();
    });
    splash.show();
    QApplication::processEvents();
    // One that came before the loop runs leaves no loop to end.
    if (termination.is_requested()) {
        return leave(0);
    }

    return leave(app->exec());
}
