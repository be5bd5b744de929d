#include "widgets/meter_widget.h"

#include "widgets/keyboard_focus.h"
#include "widgets/meter_accessible.h"
#include "widgets/palette.h"
#include "widgets/pixel_grid.h"

#include <QFont>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPen>
#include <QRadialGradient>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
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

// `src` over `dst`, both premultiplied.
QRgb over(QRgb src, QRgb dst) {
    const int keep = 255 - qAlpha(src);
    auto channel = [keep](int s, int d) { return s + (d * keep + 127) / 255; };
    return qRgba(channel(qRed(src), qRed(dst)), channel(qGreen(src), qGreen(dst)),
                 channel(qBlue(src), qBlue(dst)), channel(qAlpha(src), qAlpha(dst)));
}

// The hub as QPainter draws it at the meter's centre, on a transparent image
// of the device pixels round it; `at` is where the image's top-left pixel
// lies in the meter's device pixels.
QImage hub_image(QPointF c, qreal ratio, QPoint& at) {
    const QPointF centre = c * ratio;
    const double reach = 10.0 * ratio + 2.0;
    at = QPoint(static_cast<int>(std::floor(centre.x() - reach)),
                static_cast<int>(std::floor(centre.y() - reach)));
    const int side = static_cast<int>(std::ceil(2.0 * reach)) + 2;
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(-QPointF(at));
    painter.scale(ratio, ratio);
    QRadialGradient hub(c, 10.0);
    hub.setColorAt(0.0, C_PRIMARY.lighter(130));
    hub.setColorAt(1.0, C_PRIMARY_D);
    painter.setPen(Qt::NoPen);
    painter.setBrush(hub);
    painter.drawEllipse(c, 9.0, 9.0);
    painter.setBrush(C_CARD);
    painter.drawEllipse(c, 4.0, 4.0);
    return image;
}

} // namespace

struct MeterWidget::Geometry {
    double cx;
    double cy;
    double r;
    QRectF scale;
};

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
    if (!std::isfinite(cents)) {
        return;
    }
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
    const QRect before = _needle_rect();
    _target += (goal - _target) * EASING;
    const Geometry g = _scale_geometry();
    if (_shows(_tip(g), needle_color())) {
        // The needle stands where the kept frame shows it: the repaint is a
        // copy, and one pixel of it is all Qt need send to the screen.
        update(QRectF(g.cx, g.cy, 1, 1).toAlignedRect());
        return;
    }
    // Only the needle changes; its colour too changes only where it stands.
    // One rectangle round both places: Qt copies a rectangle of the scale
    // straight, and a region of two only span by span.
    update(before.united(_needle_rect()));
}

bool MeterWidget::_shows(QPointF tip, const QColor& color) const {
    // The easing nears its goal for seconds in ever smaller steps; a tip that
    // moved less than this fraction of a device pixel from where the kept frame
    // drew it changes no pixel by more than about 4/255, and is not redrawn.
    constexpr double STILL = 1.0 / 64.0;
    if (_frame_image.isNull() || color != _frame_color) {
        return false;
    }
    const QPointF moved = (tip - _frame_tip) * _frame_image.devicePixelRatio();
    return std::abs(moved.x()) < STILL && std::abs(moved.y()) < STILL;
}

void MeterWidget::_draw_arc(QPainter& painter, const QRectF& rect, double start_deg,
                            double span_deg, const QColor& color, double width) {
    painter.setPen(round_pen(color, width));
    painter.drawArc(rect, static_cast<int>(start_deg * 16), static_cast<int>(span_deg * 16));
}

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

QRect MeterWidget::_needle_rect() const {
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

void MeterWidget::_draw_needle(const Geometry& g, const QPointF& tip, const QColor& color) {
    // Qt's stroker gives the outline, with the caps and width QPainter would
    // use; the fill is ours.
    const qreal ratio = _frame_image.devicePixelRatio();
    const QTransform to_device = QTransform::fromScale(ratio, ratio);
    QPainterPath line(QPointF(g.cx, g.cy));
    line.lineTo(tip);
    QPainterPathStroker stroker;
    stroker.setCapStyle(Qt::RoundCap);
    _fill.set_size(_frame_image.size());

    QColor glow = color;
    glow.setAlpha(40);
    stroker.setWidth(10);
    _fill.add_path(stroker.createStroke(line), to_device);
    _fill.paint(_frame_image, qPremultiply(glow.rgba()));
    stroker.setWidth(2.5);
    _fill.add_path(stroker.createStroke(line), to_device);
    _fill.paint(_frame_image, qPremultiply(color.rgba()));

    // The hub over it, source-over.
    for (int y = 0; y < _hub_image.height(); ++y) {
        const int fy = _hub_at.y() + y;
        if (fy < 0 || fy >= _frame_image.height()) {
            continue;
        }
        const auto* src = reinterpret_cast<const QRgb*>(_hub_image.constScanLine(y));
        auto* dst = reinterpret_cast<QRgb*>(_frame_image.scanLine(fy));
        for (int x = 0; x < _hub_image.width(); ++x) {
            const int fx = _hub_at.x() + x;
            if (fx < 0 || fx >= _frame_image.width() || src[x] == 0) {
                continue;
            }
            dst[fx] = over(src[x], dst[fx]);
        }
    }
}

void MeterWidget::_restore_face(const QRect& rect) {
    // The face back where the needle stood, in device pixels, one more on each
    // side for the rounding of a fractional scale factor.
    const qreal ratio = _frame_image.devicePixelRatio();
    const QRect device = QRectF(QRectF(rect).topLeft() * ratio, QRectF(rect).size() * ratio)
                             .toAlignedRect()
                             .adjusted(-1, -1, 1, 1)
                             .intersected(_frame_image.rect());
    if (device.isEmpty()) {
        return;
    }
    const auto bytes = static_cast<std::size_t>(device.width()) * sizeof(QRgb);
    for (int y = device.top(); y <= device.bottom(); ++y) {
        std::memcpy(_frame_image.scanLine(y) + device.left() * sizeof(QRgb),
                    _face_image.constScanLine(y) + device.left() * sizeof(QRgb), bytes);
    }
}

const QImage& MeterWidget::_face(const Geometry& g) {
    if (!fits_widget(_face_image, *this)) {
        _face_image = opaque_image(*this, CARD_BACKGROUND);
        {
            QPainter painter(&_face_image);
            painter.setRenderHint(QPainter::Antialiasing);
            _draw_scale(painter, g);
        }
        _hub_image = hub_image(QPointF(g.cx, g.cy), _face_image.devicePixelRatio(), _hub_at);
        _frame_image = QImage();
    }
    return _face_image;
}

const QImage& MeterWidget::_frame(const Geometry& g) {
    const QImage& face = _face(g);
    const QPointF tip = _tip(g);
    const QColor color = needle_color();
    if (_shows(tip, color)) {
        return _frame_image;
    }
    if (_frame_image.isNull()) {
        _frame_image = face.copy();
    } else {
        _restore_face(_frame_needle);
    }
    _draw_needle(g, tip, color);
    _frame_tip = tip;
    _frame_color = color;
    _frame_needle = _needle_rect();
    return _frame_image;
}

void MeterWidget::paintEvent(QPaintEvent* /*event*/) {
    const Geometry g = _scale_geometry();
    QPainter painter(this);
    begin_opaque_paint(painter, *this, CARD_BACKGROUND);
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
