#include "widgets/waveform_widget.h"

#include "widgets/backdrop.h"
#include "widgets/palette.h"
#include "widgets/pool_painting.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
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
    _backdrop = new Backdrop(this);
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
    // Blocks of silence repeat the same points; so would their pixels.
    if (points != _data) {
        _data = std::move(points);
        _frame = QImage();
    }
    update();
}

void WaveformWidget::set_data(const QList<float>& block) {
    set_data(std::span<const float>(block.constData(), static_cast<std::size_t>(block.size())));
}

void WaveformWidget::draw_plate(QPainter& painter, double w, double h) {
    painter.setBrush(PLATE);
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(0, 0, w, h), 10, 10);
}

void WaveformWidget::draw_line(QPainter& painter, double w, double h) const {
    const qsizetype n = _data.size();
    if (n < 2) {
        return;
    }

    QLinearGradient gradient(0, 0, w, 0);
    gradient.setColorAt(0.0, C_PRIMARY_D);
    gradient.setColorAt(0.5, C_PRIMARY);
    gradient.setColorAt(1.0, C_PRIMARY_D);
    painter.setPen(QPen(QBrush(gradient), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));

    const double mid = h / 2.0;
    const double scale = (h / 2.0 - 4.0) * 0.8;
    QPainterPath path;
    path.moveTo(0.0, mid - _data[0] * scale);
    for (qsizetype i = 1; i < n; ++i) {
        path.lineTo(static_cast<double>(i) * w / static_cast<double>(n), mid - _data[i] * scale);
    }
    // The plate's brush is deliberately left set: the regions between the line and the
    // chord that closes the path fill darker, which is part of the strip's look.
    painter.setBrush(PLATE);
    painter.drawPath(path);
}

void WaveformWidget::paintEvent(QPaintEvent* /*event*/) {
    const double w = width();
    const double h = height();
    if (parentWidget() == nullptr) {
        Backdrop::paint_directly(this, [this, w, h](QPainter& painter) {
            draw_plate(painter, w, h);
            draw_line(painter, w, h);
        });
        return;
    }

    // Made anew here when it was dropped, which moves its generation on.
    const QImage& backdrop = _backdrop->image();
    if (_plate.isNull() || _plate_generation != _backdrop->generation()) {
        _plate = Backdrop::painted_over(backdrop,
                                        [w, h](QPainter& painter) { draw_plate(painter, w, h); });
        _plate_generation = _backdrop->generation();
        _frame = QImage();
    }
    if (_frame.isNull()) {
        // The stroke is a few large fills: see paint_in_pool.
        paint_in_pool([this, w, h] {
            _frame = Backdrop::painted_over(
                _plate, [this, w, h](QPainter& painter) { draw_line(painter, w, h); });
        });
    }
    Backdrop::show(this, _frame);
}

} // namespace tonkelo
