#include "widgets/waveform_widget.h"

#include "widgets/palette.h"
#include "widgets/pixel_grid.h"

#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tonkelo {

namespace {

const QColor PLATE(0, 0, 0, 80);

// A sample at this size already draws past the plate's edge by more than the
// line's half width, so clamping there changes no pixel of a sample the strip
// can show, and keeps a broken device's huge values from costing a long paint.
constexpr float SHOWN_LIMIT = 1.5f;

// How far, in device pixels, a left-out point may lie from the line stroked
// in its place: the outline moves by at most that, a pixel's coverage by at
// most that fraction. The cap on a run bounds the checking.
constexpr double SKIP_DEVIATION = 0.02;
constexpr qsizetype MAX_SKIPPED = 12;

float shown_sample(float v) {
    return std::isfinite(v) ? std::clamp(v, -SHOWN_LIMIT, SHOWN_LIMIT) : 0.0f;
}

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
        // Only the rows the line left and the rows it takes change.
        const Band before = _band();
        _data = std::move(points);
        _stale = true;
        const Band after = _band();
        const double top = std::min(before.top, after.top);
        const double bottom = std::max(before.bottom, after.bottom);
        update(QRectF(0.0, top, width(), bottom - top).toAlignedRect());
    }
}

void WaveformWidget::set_data(const QList<float>& block) {
    set_data(std::span<const float>(block.constData(), static_cast<std::size_t>(block.size())));
}

WaveformWidget::Band WaveformWidget::_band() const {
    // The rows the points' line and its fill down to the chord can reach: the
    // half width and what Qt's joins add to it, and a pixel for the rounding.
    constexpr double REACH = 3.0;
    float low = 0.0f;
    float high = 0.0f;
    if (!_data.isEmpty()) {
        const auto [lo, hi] =
            std::minmax_element(_data.cbegin(), _data.cend(),
                                [](float a, float b) { return shown_sample(a) < shown_sample(b); });
        low = shown_sample(*lo);
        high = shown_sample(*hi);
    }
    const double mid = height() / 2.0;
    const double scale = (height() / 2.0 - 4.0) * 0.8;
    return {std::max(0.0, mid - high * scale - REACH),
            std::min(static_cast<double>(height()), mid - low * scale + REACH)};
}

const QImage& WaveformWidget::_plate() {
    if (!fits_widget(_plate_image, *this)) {
        _plate_image = opaque_image(*this, CARD_BACKGROUND);
        QPainter painter(&_plate_image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(PLATE);
        painter.setPen(Qt::NoPen);
        painter.drawRoundedRect(QRectF(0, 0, width(), height()), 10, 10);
        _frame_image = QImage();
        _column_colors.clear();
    }
    return _plate_image;
}

void WaveformWidget::_draw_line() {
    const qsizetype n = _data.size();
    if (n < 2) {
        return;
    }
    const double w = width();
    const double mid = height() / 2.0;
    const double scale = (height() / 2.0 - 4.0) * 0.8;
    const double ratio = _frame_image.devicePixelRatio();
    _line.resize(n);
    for (qsizetype i = 0; i < n; ++i) {
        _line[i] = QPointF(static_cast<double>(i) * w / static_cast<double>(n),
                           mid - shown_sample(_data[i]) * scale);
    }
    _fill.set_size(_frame_image.size());

    _fill_enclosed();

    QPainterPath path;
    path.reserve(static_cast<int>(n));
    _add_stroked_points(path, ratio);
    QPainterPathStroker stroker;
    stroker.setWidth(1.8);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    _fill.add_path(stroker.createStroke(path), QTransform::fromScale(ratio, ratio));
    _fill.paint(_frame_image, _gradient());
}

void WaveformWidget::_add_stroked_points(QPainterPath& path, double ratio) const {
    // Qt's stroker costs most of a paint, about the same for every point. A
    // point that lies within a hair of the segment joining its neighbours
    // kept on either side adds only a join whose turn is too slight to show,
    // and is left out, but only where the line climbs or falls steadily: where
    // it levels off, the joins of Qt's outline leave marks a pixel wide of
    // their own, which depend on every point there. The x of the points grows,
    // so the vertical distance bounds the true one.
    const qsizetype n = _line.size();
    path.moveTo(_line[0]);
    qsizetype anchor = 0;
    while (anchor < n - 1) {
        qsizetype end = anchor + 1;
        while (end + 1 < n && end - anchor < MAX_SKIPPED && _skippable(anchor, end + 1, ratio)) {
            ++end;
        }
        path.lineTo(_line[end]);
        anchor = end;
    }
}

bool WaveformWidget::_skippable(qsizetype from, qsizetype to, double ratio) const {
    const QPointF a = _line[from];
    const QPointF b = _line[to];
    const double slope = (b.y() - a.y()) / (b.x() - a.x());
    // The direction of the segment from point i to the next.
    auto rise = [this](qsizetype i) {
        const double d = _line[i + 1].y() - _line[i].y();
        return d > 0.0 ? 1 : d < 0.0 ? -1 : 0;
    };
    for (qsizetype k = from + 1; k < to; ++k) {
        if (k < 2 || k + 2 >= _line.size()) {
            return false;
        }
        const int r = rise(k);
        if (r == 0 || rise(k - 2) != r || rise(k - 1) != r || rise(k + 1) != r) {
            return false;
        }
        const double on_chord = a.y() + slope * (_line[k].x() - a.x());
        if (!(std::abs(_line[k].y() - on_chord) * ratio <= SKIP_DEVIATION)) {
            return false;
        }
    }
    return true;
}

void WaveformWidget::_fill_enclosed() {
    // The regions between the line and the chord that closes it back to its
    // first point fill darker, which is part of the strip's look. The points
    // run left to right, so each device column meets the line once and the
    // chord once, and the pixels whose centres lie between the two are the
    // ones inside, by either fill rule. Not antialiased: the line covers that
    // edge, and along the chord the faint fill changes a pixel by a few 255ths.
    const qsizetype n = _line.size();
    const double ratio = _frame_image.devicePixelRatio();
    const double x_first = _line.first().x() * ratio;
    const double x_last = _line.last().x() * ratio;
    const double y_first = _line.first().y() * ratio;
    const double chord_slope = (_line.last().y() * ratio - y_first) / (x_last - x_first);
    const int rows = _frame_image.height();
    const unsigned keep = 255U - static_cast<unsigned>(PLATE.alpha());
    auto darken = [keep](QRgb c) {
        auto channel = [keep](unsigned v) { return (v * keep + 127U) / 255U; };
        return qRgba(static_cast<int>(channel(qRed(c))), static_cast<int>(channel(qGreen(c))),
                     static_cast<int>(channel(qBlue(c))), 255);
    };
    // Taken once: scanLine() checks whether the image is shared at every call.
    auto* pixels = reinterpret_cast<QRgb*>(_frame_image.bits());
    const auto stride = static_cast<std::size_t>(_frame_image.bytesPerLine()) / sizeof(QRgb);
    qsizetype k = 0;
    for (int column = 0; column < _frame_image.width(); ++column) {
        const double xc = column + 0.5;
        if (xc < x_first || xc >= x_last) {
            continue;
        }
        while (k + 2 < n && _line[k + 1].x() * ratio <= xc) {
            ++k;
        }
        const QPointF a = _line[k] * ratio;
        const QPointF b = _line[k + 1] * ratio;
        const double y_line = a.y() + (b.y() - a.y()) * (xc - a.x()) / (b.x() - a.x());
        const double y_chord = y_first + chord_slope * (xc - x_first);
        // Rows whose centres lie between the two.
        const int top = std::max(0, static_cast<int>(std::ceil(std::min(y_line, y_chord) - 0.5)));
        const int end =
            std::min(rows, static_cast<int>(std::ceil(std::max(y_line, y_chord) - 0.5)));
        for (int y = top; y < end; ++y) {
            QRgb& pixel =
                pixels[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(column)];
            pixel = darken(pixel);
        }
    }
}

const std::vector<QRgb>& WaveformWidget::_gradient() {
    const int columns = _frame_image.width();
    if (_column_colors.size() != static_cast<std::size_t>(columns)) {
        // Dark violet at both ends, bright in the middle, evaluated at each
        // device column's centre.
        const double ratio = _frame_image.devicePixelRatio();
        const double w = width();
        _column_colors.resize(static_cast<std::size_t>(columns));
        for (int x = 0; x < columns; ++x) {
            const double t = std::clamp((x + 0.5) / ratio / w, 0.0, 1.0);
            const double f = 1.0 - std::abs(2.0 * t - 1.0);
            auto mix = [f](int dark, int bright) {
                return static_cast<int>(std::lround(dark + (bright - dark) * f));
            };
            _column_colors[static_cast<std::size_t>(x)] =
                qRgb(mix(C_PRIMARY_D.red(), C_PRIMARY.red()),
                     mix(C_PRIMARY_D.green(), C_PRIMARY.green()),
                     mix(C_PRIMARY_D.blue(), C_PRIMARY.blue()));
        }
    }
    return _column_colors;
}

const QImage& WaveformWidget::_frame() {
    const QImage& plate = _plate();
    if (_frame_image.isNull()) {
        _frame_image = plate.copy();
        _draw_line();
        _drawn = _band();
    } else if (_stale) {
        // The plate back where the last line was drawn; the rest is plate still.
        const qreal ratio = _frame_image.devicePixelRatio();
        const int first = std::max(0, static_cast<int>(std::floor(_drawn.top * ratio)) - 1);
        const int end =
            std::min(_frame_image.height(), static_cast<int>(std::ceil(_drawn.bottom * ratio)) + 1);
        if (first < end) {
            const auto line_bytes = static_cast<std::size_t>(plate.bytesPerLine());
            std::memcpy(_frame_image.scanLine(first), plate.constScanLine(first),
                        line_bytes * static_cast<std::size_t>(end - first));
        }
        _draw_line();
        _drawn = _band();
    }
    _stale = false;
    return _frame_image;
}

void WaveformWidget::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    begin_opaque_paint(painter, *this, CARD_BACKGROUND);
    painter.drawImage(QPointF(0, 0), _frame());
}

} // namespace tonkelo
