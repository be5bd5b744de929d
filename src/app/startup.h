#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QApplication;
class QWidget;

namespace tonkelo {

class FadeCover;

// Creates the application from the command line as given, then switches to
// Fusion: set afterwards, so a `-style` argument cannot override it. Gives it
// its desktop entry's name and its icon before any window exists.
std::unique_ptr<QApplication> create_application(int& argc, char** argv);

// How the main window fades in. Top-level window opacity where the platform
// has it; elsewhere (Wayland, offscreen) the window appears in its background
// colour at once and its contents fade in over it, under a FadeCover.
enum class FadeMethod { window_opacity, content_opacity };

// The method for a Qt platform plugin's name (QGuiApplication::platformName).
FadeMethod fade_method_for(const QString& platform);

// Hands over from the splash to the main window and fades the window in.
class Startup : public QObject {
    Q_OBJECT

public:
    // The main window is not owned; it must outlive the start-up. Fades with
    // the method of the running platform.
    explicit Startup(QWidget* main_window, QObject* parent = nullptr);
    Startup(QWidget* main_window, FadeMethod method, QObject* parent = nullptr);

    FadeMethod fade_method() const { return _method; }
    // The main window's opacity as the fade sees it, 0.0 to 1.0.
    double opacity() const;

    // Connected to SplashScreen::done.
    void on_splash_done();

protected:
    // One fade step; protected so a test can run it without the timer.
    void _fade();

private:
    void _set_opacity(double opacity);

    QWidget* _main_window = nullptr;
    FadeMethod _method = FadeMethod::window_opacity;
    // Over the contents while they fade in; a child of the main window.
    FadeCover* _cover = nullptr;
};

} // namespace tonkelo
