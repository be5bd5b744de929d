#include "widgets/pixel_grid.h"

#include <QPainter>
#include <QWidget>

#include <cmath>

namespace tonkelo {

void begin_opaque_paint(QPainter& painter, const QWidget& widget, const QColor& background) {
    // Qt clips the painter to the pixels it gave the widget; a fill one pixel
    // wider on every side reaches all of them however Qt rounded its edges.
    painter.fillRect(widget.rect().adjusted(-1, -1, 1, 1), background);
    const QPointF origin = painter.deviceTransform().map(QPointF(0, 0));
    const QPointF whole(std::floor(origin.x() + 0.5), std::floor(origin.y() + 0.5));
    const qreal ratio = widget.devicePixelRatioF();
    painter.translate((whole - origin) / ratio);
    painter.setRenderHint(QPainter::Antialiasing);
}

bool fits_widget(const QImage& image, const QWidget& widget) {
    return !image.isNull() && image.devicePixelRatio() == widget.devicePixelRatioF() &&
           image.deviceIndependentSize() == QSizeF(widget.size());
}

QImage opaque_image(const QWidget& widget, const QColor& background) {
    const qreal ratio = widget.devicePixelRatioF();
    // Opaque, so that a paint event copies it rather than blending it.
    QImage image(widget.size() * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(background);
    return image;
}

} // namespace tonkelo
