#include "widgets/string_button.h"

#include "widgets/keyboard_focus.h"
#include "widgets/palette.h"
#include "widgets/pixel_grid.h"

#include <QEvent>
#include <QFont>
#include <QPainter>
#include <QPen>
#include <QRadialGradient>

namespace tonkelo {

StringButton::StringButton(const QString& note, int string, QWidget* parent)
    : QPushButton(parent)
    , note_name(note)
    , string_num(string) {
    setCheckable(true);
    setFixedSize(56, 56);
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Struna %1").arg(string_num));
    // Not every style asks for hover repaints of push buttons; the hovered look needs them.
    setAttribute(Qt::WA_Hover);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

bool StringButton::event(QEvent* event) {
    const bool handled = QPushButton::event(event);
    // A style may clear the attribute when it polishes a push button (Fusion
    // does); each polish is followed by one of these events.
    if (event->type() == QEvent::Polish || event->type() == QEvent::StyleChange) {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    return handled;
}

void StringButton::paintEvent(QPaintEvent* /*event*/) {
    // The checked look wins over the hovered one.
    const Look look = isChecked() ? CHECKED : underMouse() ? HOVERED : NORMAL;
    QPainter painter(this);
    begin_opaque_paint(painter, *this, CARD_BACKGROUND);
    painter.drawImage(QPointF(0, 0), _face(look));
    if (_focus_ring && hasFocus()) {
        // Just outside the outline, in the light of START's ring.
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(C_TEXT, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QRectF(1, 1, 54, 54));
    }
}

void StringButton::focusInEvent(QFocusEvent* event) {
    _focus_ring = ring_after(*event, _focus_ring);
    update();
    QPushButton::focusInEvent(event);
}

void StringButton::focusOutEvent(QFocusEvent* event) {
    _focus_ring = ring_after(*event, _focus_ring);
    update();
    QPushButton::focusOutEvent(event);
}

const QImage& StringButton::_face(Look look) {
    QImage& face = _faces[look];
    if (!fits_widget(face, *this)) {
        face = opaque_image(*this, CARD_BACKGROUND);
        QPainter painter(&face);
        painter.setRenderHint(QPainter::Antialiasing);
        _draw(painter, look);
    }
    return face;
}

void StringButton::_draw(QPainter& painter, Look look) const {
    const bool checked = look == CHECKED;
    if (checked) {
        QRadialGradient fill(QPointF(28, 28), 28);
        fill.setColorAt(0.0, C_PRIMARY_L);
        fill.setColorAt(1.0, C_PRIMARY_D);
        painter.setBrush(fill);
        painter.setPen(QPen(C_PRIMARY, 2));
    } else if (look == HOVERED) {
        painter.setBrush(C_CARD_HOVER);
        painter.setPen(QPen(C_PRIMARY, 1.5));
    } else {
        painter.setBrush(C_CARD);
        painter.setPen(QPen(C_BORDER, 1.5));
    }
    painter.drawEllipse(QRectF(2, 2, 52, 52));

    // Text colours follow the checked state only, so hovering never changes them.
    QFont letter_font;
    letter_font.setPixelSize(18);
    letter_font.setBold(true);
    painter.setFont(letter_font);
    painter.setPen(checked ? C_TEXT : C_TEXT_SOFT);
    painter.drawText(QRectF(0, 4, 56, 36), Qt::AlignCenter, note_name);

    QFont number_font;
    number_font.setPixelSize(10);
    painter.setFont(number_font);
    painter.setPen(checked ? QColor(Qt::white) : C_MUTED);
    painter.drawText(QRectF(0, 32, 56, 20), Qt::AlignCenter, QString::number(string_num));
}

} // namespace tonkelo
