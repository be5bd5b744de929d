#include "widgets/waveform_widget.h"

#include "widgets/palette.h"
#include "widgets/pixel_grid.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPen>

#include <algorithm>

namespace tonkelo {

namespace {

const QColor PLATE(0, 0, 0, 80);

} // namespace

WaveformWidget::WaveformWidget(QWidget* parent)
    : QWidget(parent) {
    setFixedHeight(70);
    setMinimumWidth(300);
    // It covers all its pixels, so a repaint leaves the card beneath alone.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void WaveformWidget::set_data(std::span<const float> block) {
    // Strided so that a 2048-sample capture block spans the strip; longer blocks are
    // cut at 512 points, which bounds the cost of a paint.
    const std::size_t n = block.size();
    const std::size_t step = std::max<std::size_t>(1, n / MAX_POINTS);
    QList<float> points;
    points.reserve(std::min<qsizetype>(MAX_POINTS, static_cast<qsizetype>(n)));
    for (std::size_t i = 0; i < n && points.size() < MAX_POINTS; i += step) {
        points.append(block[i]);
    }
    // Blocks of silence repeat the same points, and would repaint the same pixels.
    if (points != _data) {
        _data = std::move(points);
        update();
    }
}

void WaveformWidget::set_data(const QList<float>& block) {
    set_data(std::span<const float>(block.constData(), static_cast<std::size_t>(block.size())));
}

void WaveformWidget::set_background(const QColor& color) {
    _background = color;
    _plate_image = QImage();
    update();
}

void WaveformWidget::_draw_plate(QPainter& painter, double w, double h) {
    painter.setBrush(PLATE);
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(0, 0, w, h), 10, 10);
}

void WaveformWidget::_draw_line(QPainter& painter, double w, double h) {
    const qsizetype n = _data.size();
    if (n < 2) {
        return;
    }

    const double mid = h / 2.0;
    const double scale = (h / 2.0 - 4.0) * 0.8;
    _line.resize(n);
    for (qsizetype i = 0; i < n; ++i) {
        _line[i] =
            QPointF(static_cast<double>(i) * w / static_cast<double>(n), mid - _data[i] * scale);
    }
    // The plate's brush is deliberately left set: the regions between the line and the
    // chord that closes it fill darker, which is part of the strip's look. Filled and
    // stroked apart, the points need no path built of them, and the chord is not stroked.
    painter.setPen(Qt::NoPen);
    painter.setBrush(PLATE);
    // Filled without antialiasing, which takes a fifth off a block's paint: the
    // line covers the fill's edge along it, and along the chord the faint fill
    // moves an edge pixel by at most 4/255.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.drawPolygon(_line, Qt::OddEvenFill);
    painter.setRenderHint(QPainter::Antialiasing);

    QLinearGradient gradient(0, 0, w, 0);
    gradient.setColorAt(0.0, C_PRIMARY_D);
    gradient.setColorAt(0.5, C_PRIMARY);
    gradient.setColorAt(1.0, C_PRIMARY_D);
    painter.setPen(QPen(QBrush(gradient), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolyline(_line);
}

void WaveformWidget::paintEvent(QPaintEvent* /*event*/) {
    const double w = width();
    const double h = height();
    QPainter painter(this);
    begin_opaque_paint(painter, *this, _background);
    painter.drawImage(QPointF(0, 0), _plate());
    _draw_line(painter, w, h);
}

const QImage& WaveformWidget::_plate() {
    if (!fits_widget(_plate_image, *this)) {
        _plate_image = opaque_image(*this, _background);
        QPainter painter(&_plate_image);
        painter.setRenderHint(QPainter::Antialiasing);
        _draw_plate(painter, width(), height());
    }
    return _plate_image;
}

} // namespace tonkelo
