#include "app/splash_screen.h"
#include "app/startup.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[]) {
    using namespace tonkelo;

    const auto app = create_application(argc, argv);

    // The PortAudio session goes here: the window reads the device list while
    // it is built, and capture needs the session until the program ends.

    QMainWindow window;
    window.resize(540, 720);

    SplashScreen splash;
    splash.show();
    QApplication::processEvents();

    Startup startup(&window);
    QObject::connect(&splash, &SplashScreen::done, &startup, &Startup::on_splash_done);

    return app->exec();
}
