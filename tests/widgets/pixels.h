#pragma once

#include "widgets/palette.h"

#include <QColor>
#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QObject>
#include <QPaintEvent>
#include <QPoint>
#include <QRegion>
#include <QString>
#include <QTimer>
#include <QTimerEvent>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdlib>

// Small helpers for checking what a widget painted, pixel by pixel.
namespace tonkelo::test {

// Renders only what the widget paints itself, over a known background, so that
// anything it leaves unpainted keeps the background colour.
inline QImage render(QWidget& widget, const QSize& size, const QColor& background = C_SURFACE) {
    widget.resize(size);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Largest per-channel difference.
inline int distance(const QColor& a, const QColor& b) {
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                     std::abs(a.blue() - b.blue())});
}

// `over` painted with the given coverage (or opacity) on an opaque `under`.
inline QColor blend(const QColor& over, const QColor& under, double alpha) {
    auto mix = [alpha](int o, int u) {
        return static_cast<int>(std::lround(o * alpha + u * (1 - alpha)));
    };
    return {mix(over.red(), under.red()), mix(over.green(), under.green()),
            mix(over.blue(), under.blue())};
}

// Smallest distance to `expected` in the 3 x 3 pixels around `p`: thin antialiased
// strokes rarely cover the one pixel a computed point falls in completely.
inline int nearest(const QImage& image, QPoint p, const QColor& expected) {
    int best = 256;
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            const QPoint q = p + QPoint(dx, dy);
            if (image.rect().contains(q)) {
                best = std::min(best, distance(image.pixelColor(q), expected));
            }
        }
    }
    return best;
}

inline QString describe(const QImage& image, QPoint p, const QColor& expected) {
    return QStringLiteral("pixel (%1, %2) is %3, expected %4")
        .arg(p.x())
        .arg(p.y())
        .arg(image.pixelColor(p).name(), expected.name());
}

// Counts the paint events a widget gets from now on and gathers what they
// repainted.
struct PaintWatch : QObject {
    int count = 0;
    QRegion region;

    explicit PaintWatch(QWidget& widget) { widget.installEventFilter(this); }

    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++count;
            region += static_cast<QPaintEvent*>(event)->region();
        }
        return false;
    }
};

// Holds back the ticks of a widget's own timer, which the test then gives one
// at a time: the timer keeps running, its own ticks are dropped, and step()
// delivers one as the event loop would.
class HeldTimer : public QObject {
public:
    explicit HeldTimer(QObject& owner)
        : _timer(owner.findChild<QTimer*>()) {
        _timer->installEventFilter(this);
    }

    void step(int n = 1) {
        for (int i = 0; i < n; ++i) {
            _passing = true;
            QTimerEvent tick(_timer->timerId());
            QCoreApplication::sendEvent(_timer, &tick);
            _passing = false;
        }
    }

    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        return event->type() == QEvent::Timer && !_passing;
    }

private:
    QTimer* _timer;
    bool _passing = false;
};

} // namespace tonkelo::test
