#include "widgets/string_button.h"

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
}

void StringButton::paintEvent(QPaintEvent* /*event*/) {
    const bool checked = isChecked();
    const bool hovered = underMouse();

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    if (checked) {
        QRadialGradient fill(QPointF(28, 28), 28);
        fill.setColorAt(0.0, QColor(QRgb{0x9d8fff}));
        fill.setColorAt(1.0, QColor(QRgb{0x4b3fcc}));
        painter.setBrush(fill);
        painter.setPen(QPen(QColor(QRgb{0x7c6aff}), 2));
    } else if (hovered) {
        painter.setBrush(QColor(QRgb{0x252b35}));
        painter.setPen(QPen(QColor(QRgb{0x7c6aff}), 1.5));
    } else {
        painter.setBrush(QColor(QRgb{0x1c2128}));
        painter.setPen(QPen(QColor(QRgb{0x30363d}), 1.5));
    }
    painter.drawEllipse(QRectF(2, 2, 52, 52));

    // Text colours follow the checked state only, so hovering never changes them.
    QFont letter_font;
    letter_font.setPixelSize(18);
    letter_font.setBold(true);
    painter.setFont(letter_font);
    painter.setPen(QColor(QRgb{checked ? 0xe6edf3u : 0xc9d1d9u}));
    painter.drawText(QRectF(0, 4, 56, 36), Qt::AlignCenter, note_name);

    QFont number_font;
    number_font.setPixelSize(10);
    painter.setFont(number_font);
    painter.setPen(QColor(QRgb{checked ? 0xffffffu : 0x7d8590u}));
    painter.drawText(QRectF(0, 32, 56, 20), Qt::AlignCenter, QString::number(string_num));
    painter.end();
}

} // namespace tonkelo
