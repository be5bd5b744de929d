#include "window/focus_ring.h"

#include <QFocusEvent>
#include <QWidget>

namespace tonkelo {

FocusRing::FocusRing(QWidget* widget, const QString& ring_sheet)
    : QObject(widget)
    , _widget(widget)
    , _plain_sheet(widget->styleSheet())
    , _ring_sheet(ring_sheet) {
    widget->installEventFilter(this);
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _widget &&
        (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        switch (static_cast<QFocusEvent*>(event)->reason()) {
        case Qt::TabFocusReason:
        case Qt::BacktabFocusReason:
        case Qt::ShortcutFocusReason:
            _show(event->type() == QEvent::FocusIn);
            break;
        // A popup of its own, or another window in front, takes the focus
        // only for a while: the ring stays as it was.
        case Qt::PopupFocusReason:
        case Qt::ActiveWindowFocusReason:
            break;
        default:
            _show(false);
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void FocusRing::_show(bool ring) {
    const QString& sheet = ring ? _ring_sheet : _plain_sheet;
    if (_widget->styleSheet() != sheet) {
        _widget->setStyleSheet(sheet);
    }
}

} // namespace tonkelo
