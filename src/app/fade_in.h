#pragma once

#include <QObject>
#include <QString>

class QWidget;

namespace tonkelo {

class FadeCover;

// How the main window fades in. Top-level window opacity where the platform
// has it; elsewhere (Wayland, offscreen) the window appears in its background
// colour at once and its contents fade in over it, under a sheet of that
// colour.
enum class FadeMethod { window_opacity, content_opacity };

// The method for a Qt platform plugin's name (QGuiApplication::platformName).
FadeMethod fade_method_for(const QString& platform);

// Hands over from the splash to the main window and fades the window in, by
// 0.08 every 16 ms from 0.0 to exactly 1.0, with the running platform's
// method.
class FadeIn : public QObject {
    Q_OBJECT

public:
    // The main window is not owned; it must outlive the fade.
    explicit FadeIn(QWidget* main_window, QObject* parent = nullptr);

    // Connected to SplashScreen::done: shows the main window at opacity 0.0
    // and starts the fade.
    void on_splash_done();

private:
    void _fade();
    // The main window's opacity as the fade sees it, 0.0 to 1.0.
    double _opacity() const;
    void _set_opacity(double opacity);

    QWidget* _main_window = nullptr;
    FadeMethod _method = FadeMethod::window_opacity;
    // Over the contents while they fade in; a child of the main window.
    FadeCover* _cover = nullptr;
};

} // namespace tonkelo
