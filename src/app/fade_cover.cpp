/*
 * Keeps a sheet over its parent window, following that window's size through an event filter, and
 * paints it in the background colour with an alpha of one minus the opacity.
 */
#include "app/fade_cover.h"

#include <QEvent>
#include <QPainter>

#include <algorithm>

namespace tonkelo {

FadeCover::FadeCover(QWidget* window, const QColor& background)
    : QWidget(window)
    , _background(background) {
    setObjectName(QStringLiteral("fade_cover"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(window->rect());
    window->installEventFilter(this);
    raise();
    show();
}

void FadeCover::set_opacity(double opacity) {
    _opacity = std::clamp(opacity, 0.0, 1.0);
    update();
}

bool FadeCover::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget()) {
        if (event->type() == QEvent::Resize) {
            setGeometry(parentWidget()->rect());
        } else if (event->type() == QEvent::ChildAdded) {
            // A child added later is stacked above its siblings, so without this it would show at
            // full strength during the fade.
            raise();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FadeCover::paintEvent(QPaintEvent* /*event*/) {
    QColor cover = _background;
    cover.setAlphaF(static_cast<float>(1.0 - _opacity));
    QPainter painter(this);
    painter.fillRect(rect(), cover);
}

} // namespace tonkelo
