/*
 * Sorts a focus event by its Qt reason into show, hide or keep, and applies that to the ring flag
 * the caller holds between events.
 */
#include "widgets/keyboard_focus.h"

#include <QFocusEvent>

namespace tonkelo {

RingChange ring_change(const QFocusEvent& event) {
    switch (event.reason()) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
        // Tabbing away reports these reasons too, so only a gain of focus shows the ring.
        return event.gotFocus() ? RingChange::show : RingChange::hide;
    case Qt::PopupFocusReason:
    case Qt::ActiveWindowFocusReason:
        return RingChange::keep;
    default:
        // Catches Qt::OtherFocusReason as well, so a plain setFocus() from code hides the ring.
        return RingChange::hide;
    }
}

bool ring_after(const QFocusEvent& event, bool before) {
    switch (ring_change(event)) {
    case RingChange::show:
        return true;
    case RingChange::hide:
        return false;
    case RingChange::keep:
        break;
    }
    return before;
}

} // namespace tonkelo
