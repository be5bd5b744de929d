#include "app/startup.h"

#include "app/app_identity.h"
#include "app/fade_cover.h"
#include "widgets/palette.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace tonkelo {

std::unique_ptr<QApplication> create_application(int& argc, char** argv) {
    auto app = std::make_unique<QApplication>(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    apply_app_identity();
    return app;
}

FadeMethod fade_method_for(const QString& platform) {
    // The platforms whose windows take an opacity; the others warn on every
    // change and show the window opaque.
    for (const char* name : {"xcb", "windows", "cocoa"}) {
        if (platform == QLatin1String(name)) {
            return FadeMethod::window_opacity;
        }
    }
    return FadeMethod::content_opacity;
}

Startup::Startup(QWidget* main_window, QObject* parent)
    : Startup(main_window, fade_method_for(QGuiApplication::platformName()), parent) {}

Startup::Startup(QWidget* main_window, FadeMethod method, QObject* parent)
    : QObject(parent)
    , _main_window(main_window)
    , _method(method) {}

double Startup::opacity() const {
    if (_method == FadeMethod::window_opacity) {
        return _main_window->windowOpacity();
    }
    return _cover ? _cover->opacity() : 1.0;
}

void Startup::_set_opacity(double opacity) {
    if (_method == FadeMethod::window_opacity) {
        _main_window->setWindowOpacity(opacity);
        return;
    }
    if (!_cover) {
        _cover = new FadeCover(_main_window, C_BG);
    }
    _cover->set_opacity(opacity);
    if (opacity >= 1.0) {
        // Covering nothing, it would still cost a blend on every repaint.
        delete _cover;
        _cover = nullptr;
    }
}

void Startup::on_splash_done() {
    _main_window->show();
    _set_opacity(0.0);
    QTimer::singleShot(16, this, &Startup::_fade);
}

void Startup::_fade() {
    // The window stores its opacity in 1/255 steps, so each step starts from
    // what it reports rather than from a count of our own.
    const double current = opacity();
    if (current < 1.0) {
        _set_opacity(std::min(1.0, current + 0.08));
        QTimer::singleShot(16, this, &Startup::_fade);
    }
}

} // namespace tonkelo
