#include "widgets/meter_widget.h"

#include "widgets/keyboard_focus.h"
#include "widgets/meter_accessible.h"
#include "widgets/palette.h"
#include "widgets/pixel_grid.h"

#include <QFont>
#include <QFontMetrics>
#include <QPaintEvent>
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
    , _timer(new QTimer(this)) {
    setMinimumSize(380, 200);
    // A Tab stop, so that a screen reader can be pointed at the reading.
    setFocusPolicy(Qt::TabFocus);
    MeterAccessible::install();
    // It covers all its pixels, so a repaint leaves the card beneath alone.
    setAttribute(Qt::WA_OpaquePaintEvent);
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

void MeterWidget::set_background(const QColor& color) {
    _background = color;
    _face_image = QImage();
    update();
}

void MeterWidget::_animate() {
    const double goal = _cents * DEG_PER_CENT;
    const QRect before = needle_rect();
    _target += (goal - _target) * EASING;
    // Only the needle changes; its colour too changes only where it stands.
    // One rectangle round both places: Qt copies a rectangle of the scale
    // straight, and a region of two only span by span.
    update(before.united(needle_rect()));
}

void MeterWidget::_draw_arc(QPainter& painter, const QRectF& rect, double start_deg,
                            double span_deg, const QColor& color, double width) {
    painter.setPen(round_pen(color, width));
    painter.drawArc(rect, static_cast<int>(start_deg * 16), static_cast<int>(span_deg * 16));
}

struct MeterWidget::Geometry {
    double cx;
    double cy;
    double r;
    QRectF scale;
};

MeterWidget::Geometry MeterWidget::_scale_geometry() const {
    const double w = width();
    const double h = height();
    const double cx = w / 2.0;
    const double cy = h - 20.0;
    const double r = std::min(w / 2.0, h) - 20.0;
    return {cx, cy, r, QRectF(cx - r, cy - r, 2.0 * r, 2.0 * r)};
}

QPointF MeterWidget::_tip(const Geometry& g) const {
    return point_at(g.cx, g.cy, 90.0 + _target, g.r - 10.0);
}

QRect MeterWidget::needle_rect() const {
    const Geometry g = _scale_geometry();
    const QPointF tip = _tip(g);
    // The hub's radius of 9 reaches past the glow's half width of 5; one more
    // pixel for antialiasing and one for rounding at fractional scale factors.
    const double margin = 11.0;
    return QRectF(QPointF(g.cx, g.cy), tip)
        .normalized()
        .adjusted(-margin, -margin, margin, margin)
        .toAlignedRect();
}

void MeterWidget::_draw_scale(QPainter& painter, const Geometry& g) {
    _draw_arc(painter, g.scale, 0, 180, C_BORDER, 8);
    _draw_arc(painter, g.scale, 88, 4, C_GREEN, 10);
    _draw_arc(painter, g.scale, 100, 20, C_YELLOW, 5);
    _draw_arc(painter, g.scale, 60, 20, C_YELLOW, 5);
    _draw_arc(painter, g.scale, 130, 50, C_RED, 4);
    _draw_arc(painter, g.scale, 0, 50, C_RED, 4);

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

void MeterWidget::_draw_needle(QPainter& painter, const Geometry& g, const QPointF& tip,
                               const QColor& color) {
    const QPointF centre(g.cx, g.cy);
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

const QImage& MeterWidget::_face(const Geometry& g) {
    if (!fits_widget(_face_image, *this)) {
        _face_image = opaque_image(*this, _background);
        QPainter painter(&_face_image);
        painter.setRenderHint(QPainter::Antialiasing);
        _draw_scale(painter, g);
        _frame_image = QImage();
    }
    return _face_image;
}

const QImage& MeterWidget::_frame(const Geometry& g) {
    const QImage& face = _face(g);
    const QPointF tip = _tip(g);
    const QColor color = needle_color();
    if (!_frame_image.isNull() && tip == _frame_tip && color == _frame_color) {
        return _frame_image;
    }
    QPainter painter;
    if (_frame_image.isNull()) {
        _frame_image = face.copy();
        painter.begin(&_frame_image);
    } else {
        // The face back where the needle stood, one pixel wider for the
        // rounding of a fractional scale factor, then the needle over it: the
        // same pixels as the needle drawn over the whole face.
        painter.begin(&_frame_image);
        painter.setClipRect(_frame_needle.adjusted(-1, -1, 1, 1));
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(QPointF(0, 0), face);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setClipping(false);
    }
    painter.setRenderHint(QPainter::Antialiasing);
    _draw_needle(painter, g, tip, color);
    _frame_tip = tip;
    _frame_color = color;
    _frame_needle = needle_rect();
    return _frame_image;
}

void MeterWidget::paintEvent(QPaintEvent* /*event*/) {
    const Geometry g = _scale_geometry();
    QPainter painter(this);
    begin_opaque_paint(painter, *this, _background);
    painter.drawImage(QPointF(0, 0), _frame(g));
    if (_focus_ring && hasFocus()) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(C_PRIMARY_L, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
    }
}

void MeterWidget::focusInEvent(QFocusEvent* event) {
    _focus_ring = ring_after(*event, _focus_ring);
    update();
    QWidget::focusInEvent(event);
}

void MeterWidget::focusOutEvent(QFocusEvent* event) {
    _focus_ring = ring_after(*event, _focus_ring);
    update();
    QWidget::focusOutEvent(event);
}

} // namespace tonkelo
