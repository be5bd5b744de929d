#include "app/fade_in.h"

#include "widgets/palette.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace tonkelo {

// A sheet of the window's background colour laid over all of a window's
// contents, named "fade_cover": at opacity o it lets o of the contents
// through, which is exactly the contents drawn at opacity o over the
// background. (A QGraphicsOpacityEffect would do the same through an
// offscreen copy, but leaves widgets that paint opaque unpainted in it.)
// Clicks pass through it.
class FadeCover : public QWidget {
    // A class of its own to Qt too, not a plain QWidget to the window's style
    // sheet: without it the cover's steps never reached weston's screen.
    Q_OBJECT

public:
    explicit FadeCover(QWidget* window)
        : QWidget(window) {
        setObjectName(QStringLiteral("fade_cover"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(window->rect());
        window->installEventFilter(this);
        raise();
        show();
    }

    double opacity() const { return _opacity; }
    void set_opacity(double opacity) {
        _opacity = std::clamp(opacity, 0.0, 1.0);
        update();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parentWidget()) {
            if (event->type() == QEvent::Resize) {
                setGeometry(parentWidget()->rect());
            } else if (event->type() == QEvent::ChildAdded) {
                raise();
            }
        }
        return QWidget::eventFilter(watched, event);
    }

    void paintEvent(QPaintEvent* /*event*/) override {
        QColor cover = C_BG;
        cover.setAlphaF(static_cast<float>(1.0 - _opacity));
        QPainter painter(this);
        painter.fillRect(rect(), cover);
    }

private:
    double _opacity = 0.0;
};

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

FadeIn::FadeIn(QWidget* main_window, QObject* parent)
    : QObject(parent)
    , _main_window(main_window)
    , _method(fade_method_for(QGuiApplication::platformName())) {}

double FadeIn::_opacity() const {
    if (_method == FadeMethod::window_opacity) {
        return _main_window->windowOpacity();
    }
    return _cover ? _cover->opacity() : 1.0;
}

void FadeIn::_set_opacity(double opacity) {
    if (_method == FadeMethod::window_opacity) {
        _main_window->setWindowOpacity(opacity);
        return;
    }
    if (!_cover) {
        _cover = new FadeCover(_main_window);
    }
    _cover->set_opacity(opacity);
    if (opacity >= 1.0) {
        // Covering nothing, it would still cost a blend on every repaint.
        delete _cover;
        _cover = nullptr;
    }
}

void FadeIn::on_splash_done() {
    _main_window->show();
    _set_opacity(0.0);
    QTimer::singleShot(16, this, &FadeIn::_fade);
}

void FadeIn::_fade() {
    // The window stores its opacity in 1/255 steps, so each step starts from
    // what it reports rather than from a count of our own.
    const double current = _opacity();
    if (current < 1.0) {
        _set_opacity(std::min(1.0, current + 0.08));
        QTimer::singleShot(16, this, &FadeIn::_fade);
    }
}

} // namespace tonkelo

#include "fade_in.moc"
