#include "app/startup.h"

#include "app/app_identity.h"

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

Startup::Startup(QWidget* main_window, QObject* parent)
    : QObject(parent)
    , _main_window(main_window) {}

void Startup::on_splash_done() {
    _main_window->show();
    _main_window->setWindowOpacity(0.0);
    QTimer::singleShot(16, this, &Startup::_fade);
}

void Startup::_fade() {
    // The window stores its opacity in 1/255 steps, so each step starts from
    // what it reports rather than from a count of our own.
    const double opacity = _main_window->windowOpacity();
    if (opacity < 1.0) {
        _main_window->setWindowOpacity(std::min(1.0, opacity + 0.08));
        QTimer::singleShot(16, this, &Startup::_fade);
    }
}

} // namespace tonkelo
