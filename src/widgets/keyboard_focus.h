#pragma once

class QFocusEvent;

namespace tonkelo {

// What a change of focus does to a control's keyboard-focus ring: focus that
// came from the keyboard shows it, a click hides it, and a popup or another
// window that takes the focus for a while leaves it as it was.
enum class RingChange { show, hide, keep };
RingChange ring_change(const QFocusEvent& event);

// Whether the ring shows after `event`, given whether it showed before.
bool ring_after(const QFocusEvent& event, bool before);

} // namespace tonkelo
