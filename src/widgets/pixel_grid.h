#pragma once

#include <QColor>
#include <QImage>

class QPainter;
class QWidget;

namespace tonkelo {

// Starts an opaque widget's paint: covers every device pixel Qt gave the widget
// with `background`, the colour of what lies behind it, and moves the painter's
// origin onto a whole device pixel. At fractional scale factors a widget may
// start half-way into a pixel; drawing from a whole one makes it paint the same
// pixels wherever it stands, and the same as when it is painted alone.
void begin_opaque_paint(QPainter& painter, const QWidget& widget, const QColor& background);

// Whether `image`, kept for `widget`, still has the widget's size and pixel
// ratio.
bool fits_widget(const QImage& image, const QWidget& widget);

// An opaque image (RGB32) of `widget`'s size at its pixel ratio, covered with
// `background`, for a look the widget keeps between paints.
QImage opaque_image(const QWidget& widget, const QColor& background);

} // namespace tonkelo
