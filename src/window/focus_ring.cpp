/*
 * Switches a widget between its plain and ring style sheets as focus comes and goes, leaving the
 * focus events to reach it.
 */
#include "window/focus_ring.h"

#include "widgets/keyboard_focus.h"

#include <QFocusEvent>
#include <QWidget>

namespace tonkelo {

// The plain sheet is copied here, so style the widget first: a later sheet is replaced at the next
// focus change.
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
        _ring = ring_after(*static_cast<QFocusEvent*>(event), _ring);
        const QString& sheet = _ring ? _ring_sheet : _plain_sheet;
        // Setting even an equal sheet would restyle the widget.
        if (_widget->styleSheet() != sheet) {
            _widget->setStyleSheet(sheet);
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tonkelo
