#include "widgets/meter_widget.h"

#include "widgets/backdrop.h"
#include "widgets/palette.h"
#include "widgets/pool_painting.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPen>
#include <QRadialGradient>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace tonkelo {

namespace {

constexpr double DEG_PER_CENT = 1.8;
constexpr double CENTS_LIMIT = 55.0;
constexpr double EASING = 0.18;
constexpr int FRAME_MS = 16;

struct Tick {
    double cents;
    double length;
    const char* label;
};

constexpr std::array<Tick, 5> TICKS{{
    {-50, 10, "-50"},
    {-25, 7, "-25"},
    {0, 12, "0"},
    {25, 7, "+25"},
    {50, 10, "+50"},
}};

QPointF point_at(double cx, double cy, double angle_deg, double distance) {
    const double a = angle_deg * std::numbers::pi / 180.0;
    return {cx + distance * std::cos(a), cy - distance * std::sin(a)};
}

QPen round_pen(const QColor& color, double width) {
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap);
}

} // namespace

MeterWidget::MeterWidget(QWidget* parent)
    : QWidget(parent)
    , _timer(new QTimer(this))
    , _backdrop(new Backdrop(this)) {
    setMinimumSize(380, 200);
    connect(_timer, &QTimer::timeout, this, &MeterWidget::_animate);
    // Runs for the widget's whole life: the needle's frame rate must not depend on
    // how often deviations arrive.
    _timer->start(FRAME_MS);
}

void MeterWidget::set_cents(double cents) {
    _cents = std::clamp(cents, -CENTS_LIMIT, CENTS_LIMIT);
    _active = true;
}

void MeterWidget::reset() {
    // The needle keeps its position and swings back over the following ticks.
    _cents = 0.0;
    _active = false;
}

QColor MeterWidget::needle_color() const {
    if (!_active) {
        return C_MUTED;
    }
    // Coloured by where the needle is now, so it changes colour while it swings.
    const double c = std::abs(_target / DEG_PER_CENT);
    if (c <= 5.0) {
        return C_GREEN;
    }
    if (c <= 20.0) {
        return C_YELLOW;
    }
    return C_RED;
}

void MeterWidget::_animate() {
    const double goal = _cents * DEG_PER_CENT;
    _target += (goal - _target) * EASING;
    update();
}

void MeterWidget::draw_arc(QPainter& painter, const QRectF& rect, double start_deg, double span_deg,
                           const QColor& color, double width) {
    painter.setPen(round_pen(color, width));
    painter.drawArc(rect, static_cast<int>(start_deg * 16), static_cast<int>(span_deg * 16));
}

struct MeterWidget::Geometry {
    double cx;
    double cy;
    double r;
    QRectF scale;
};

MeterWidget::Geometry MeterWidget::scale_geometry() const {
    const double w = width();
    const double h = height();
    const double cx = w / 2.0;
    const double cy = h - 20.0;
    const double r = std::min(w / 2.0, h) - 20.0;
    return {cx, cy, r, QRectF(cx - r, cy - r, 2.0 * r, 2.0 * r)};
}

void MeterWidget::draw_scale(QPainter& painter, const Geometry& g) {
    draw_arc(painter, g.scale, 0, 180, C_BORDER, 8);
    draw_arc(painter, g.scale, 88, 4, C_GREEN, 10);
    draw_arc(painter, g.scale, 100, 20, C_YELLOW, 5);
    draw_arc(painter, g.scale, 60, 20, C_YELLOW, 5);
    draw_arc(painter, g.scale, 130, 50, C_RED, 4);
    draw_arc(painter, g.scale, 0, 50, C_RED, 4);

    QFont font;
    font.setPixelSize(10);
    painter.setFont(font);
    const QFontMetrics metrics(font);
    for (const Tick& tick : TICKS) {
        const double a = 90.0 + DEG_PER_CENT * tick.cents;
        painter.setPen(round_pen(C_MUTED, 2));
        painter.drawLine(point_at(g.cx, g.cy, a, g.r), point_at(g.cx, g.cy, a, g.r - tick.length));

        const QString label = QString::fromLatin1(tick.label);
        const QPointF anchor = point_at(g.cx, g.cy, a, g.r - tick.length - 16.0);
        const double tw = metrics.horizontalAdvance(label);
        painter.setPen(C_MUTED);
        painter.drawText(QPointF(anchor.x() - tw / 2.0, anchor.y() + 4.0), label);
    }
}

void MeterWidget::draw_needle(QPainter& painter, const Geometry& g, const QColor& color) const {
    const QPointF centre(g.cx, g.cy);
    const QPointF tip = point_at(g.cx, g.cy, 90.0 + _target, g.r - 10.0);
    QColor glow = color;
    glow.setAlpha(40);
    painter.setPen(round_pen(glow, 10));
    painter.drawLine(centre, tip);
    painter.setPen(round_pen(color, 2.5));
    painter.drawLine(centre, tip);

    QRadialGradient hub(centre, 10.0);
    hub.setColorAt(0.0, C_PRIMARY.lighter(130));
    hub.setColorAt(1.0, C_PRIMARY_D);
    painter.setPen(Qt::NoPen);
    painter.setBrush(hub);
    painter.drawEllipse(centre, 9.0, 9.0);
    painter.setBrush(C_CARD);
    painter.drawEllipse(centre, 4.0, 4.0);
}

void MeterWidget::paintEvent(QPaintEvent* /*event*/) {
    const Geometry g = scale_geometry();
    const QColor color = needle_color();
    if (parentWidget() == nullptr) {
        Backdrop::paint_directly(this, [this, &g, &color](QPainter& painter) {
            draw_scale(painter, g);
            draw_needle(painter, g, color);
        });
        return;
    }
    // Made anew here when it was dropped, which moves its generation on.
    const QImage& backdrop = _backdrop->image();
    if (_scale.isNull() || _scale_generation != _backdrop->generation()) {
        _scale =
            Backdrop::painted_over(backdrop, [&g](QPainter& painter) { draw_scale(painter, g); });
        _scale_generation = _backdrop->generation();
        _frame = QImage();
    }
    if (_frame.isNull() || _frame_target != _target || _frame_color != color) {
        // The needle's glow is a large fill: see paint_in_pool.
        paint_in_pool([this, &g, &color] {
            _frame = Backdrop::painted_over(
                _scale, [this, &g, &color](QPainter& painter) { draw_needle(painter, g, color); });
        });
        _frame_target = _target;
        _frame_color = color;
    }
    Backdrop::show(this, _frame);
}

} // namespace tonkelo
