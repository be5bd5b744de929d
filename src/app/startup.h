#pragma once

#include <QObject>

#include <memory>

class QApplication;
class QWidget;

namespace tonkelo {

// Creates the application from the command line as given, then switches to
// Fusion: set afterwards, so a `-style` argument cannot override it. Gives it
// its desktop entry's name and its icon before any window exists.
std::unique_ptr<QApplication> create_application(int& argc, char** argv);

// Hands over from the splash to the main window and fades the window in.
class Startup : public QObject {
    Q_OBJECT

public:
    // The main window is not owned; it must outlive the start-up.
    explicit Startup(QWidget* main_window, QObject* parent = nullptr);

    // Connected to SplashScreen::done.
    void on_splash_done();

protected:
    // One fade step; protected so a test can run it without the timer.
    void _fade();

private:
    QWidget* _main_window = nullptr;
};

} // namespace tonkelo
