#include "widgets/coverage_fill.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

namespace tonkelo {

namespace {

// Flattened curves stay within this many device pixels of the true curve.
constexpr double FLATNESS = 0.05;
constexpr int MAX_CURVE_STEPS = 64;
// Cells per block of a row whose edges are marked, so that painting skips
// the blocks no edge touched where they lie outside every outline.
constexpr int BLOCK = 16;

// c · a / 255, rounded, for one 8-bit channel in each byte of `c`.
QRgb byte_mul(QRgb c, unsigned a) {
    // Two channels at a time, as Qt's own blending does.
    unsigned rb = (c & 0xff00ffU) * a;
    rb = (rb + ((rb >> 8) & 0xff00ffU) + 0x800080U) >> 8;
    unsigned ag = ((c >> 8) & 0xff00ffU) * a;
    ag = ag + ((ag >> 8) & 0xff00ffU) + 0x800080U;
    return (rb & 0xff00ffU) | (ag & 0xff00ff00U);
}

QPointF cubic_at(const std::array<QPointF, 4>& p, double t) {
    const double u = 1.0 - t;
    return u * u * u * p[0] + 3.0 * u * u * t * p[1] + 3.0 * u * t * t * p[2] + t * t * t * p[3];
}

int curve_steps(const std::array<QPointF, 4>& p) {
    // A cubic cut into n even steps strays from its chords by at most
    // 3/4 · max |p[i] - 2 p[i+1] + p[i+2]| / n².
    const QPointF d1 = p[0] - 2.0 * p[1] + p[2];
    const QPointF d2 = p[1] - 2.0 * p[2] + p[3];
    const double dd2 = std::max(QPointF::dotProduct(d1, d1), QPointF::dotProduct(d2, d2));
    const double n = std::ceil(std::sqrt(0.75 / FLATNESS * std::sqrt(dd2)));
    if (!(n >= 1.0)) {
        return 1; // a point, or coordinates that are not finite
    }
    return static_cast<int>(std::min<double>(n, MAX_CURVE_STEPS));
}

} // namespace

void CoverageFill::set_size(QSize size) {
    if (size == QSize(_width, _height)) {
        return;
    }
    _width = std::max(0, size.width());
    _height = std::max(0, size.height());
    _cells.assign(static_cast<std::size_t>(_width + 2) * static_cast<std::size_t>(_height), 0.0f);
    _blocks = (_width + 2 + BLOCK - 1) / BLOCK;
    _touched.assign(static_cast<std::size_t>(_blocks) * static_cast<std::size_t>(_height), 0);
    _first.assign(static_cast<std::size_t>(_height), std::numeric_limits<int>::max());
    _last.assign(static_cast<std::size_t>(_height), -1);
    _top = _height;
    _bottom = -1;
}

void CoverageFill::add_path(const QPainterPath& path, const QTransform& to_device) {
    // The widgets only scale by their pixel ratio; that is mapped by hand.
    const bool scaling = to_device.type() <= QTransform::TxScale;
    const double sx = to_device.m11();
    const double sy = to_device.m22();
    const double dx = to_device.dx();
    const double dy = to_device.dy();
    auto map = [&](double x, double y) {
        return scaling ? QPointF(x * sx + dx, y * sy + dy) : to_device.map(QPointF(x, y));
    };
    QPointF start;
    QPointF at;
    const int count = path.elementCount();
    for (int i = 0; i < count; ++i) {
        const QPainterPath::Element& e = path.elementAt(i);
        const QPointF p = map(e.x, e.y);
        switch (e.type) {
        case QPainterPath::MoveToElement:
            _line(at, start); // closes the subpath before
            start = p;
            at = p;
            break;
        case QPainterPath::LineToElement:
            _line(at, p);
            at = p;
            break;
        case QPainterPath::CurveToElement: {
            if (i + 2 >= count) {
                return; // a malformed path: a curve needs two more points
            }
            const QPainterPath::Element& c2 = path.elementAt(i + 1);
            const QPainterPath::Element& end = path.elementAt(i + 2);
            const std::array<QPointF, 4> curve{at, p, map(c2.x, c2.y), map(end.x, end.y)};
            const int steps = curve_steps(curve);
            for (int k = 1; k <= steps; ++k) {
                const QPointF next = k == steps ? curve[3] : cubic_at(curve, double(k) / steps);
                _line(at, next);
                at = next;
            }
            i += 2;
            break;
        }
        case QPainterPath::CurveToDataElement:
            break; // taken with its curve
        }
    }
    _line(at, start);
}

void CoverageFill::_line(QPointF a, QPointF b) {
    const double w = _width;
    if (a.x() >= 0.0 && a.x() <= w && b.x() >= 0.0 && b.x() <= w) {
        // Inside the borders, and so finite in x; the rows clip y.
        if (a.y() != b.y() && std::isfinite(a.y()) && std::isfinite(b.y())) {
            _line_inside(a, b);
        }
        return;
    }
    if (!std::isfinite(a.x()) || !std::isfinite(a.y()) || !std::isfinite(b.x()) ||
        !std::isfinite(b.y()) || a.y() == b.y()) {
        return; // a horizontal edge covers nothing; a non-finite one is no edge
    }
    // Left of the image an edge still covers the pixels to its right: it counts
    // as the same edge moved onto the left border. Right of it, onto the right
    // border, where it touches only the cells beyond the image.
    std::array<double, 4> cuts{0.0, 1.0, 1.0, 1.0};
    int n = 1;
    const double dx = b.x() - a.x();
    if (dx != 0.0) {
        for (const double border : {0.0, w}) {
            const double t = (border - a.x()) / dx;
            if (t > 0.0 && t < 1.0) {
                cuts[static_cast<std::size_t>(n++)] = t;
            }
        }
    }
    cuts[static_cast<std::size_t>(n)] = 1.0;
    if (n == 3 && cuts[1] > cuts[2]) {
        std::swap(cuts[1], cuts[2]);
    }
    const QPointF d = b - a;
    auto clamped = [w](QPointF p) { return QPointF(std::clamp(p.x(), 0.0, w), p.y()); };
    for (int k = 0; k < n; ++k) {
        const auto i = static_cast<std::size_t>(k);
        const QPointF p = k == 0 ? a : a + cuts[i] * d;
        const QPointF q = k == n - 1 ? b : a + cuts[i + 1] * d;
        _line_inside(clamped(p), clamped(q));
    }
}

void CoverageFill::_line_inside(QPointF a, QPointF b) {
    // Each row the edge crosses gets, in the cells it passes, the area it
    // leaves to its right within the row, signed by its direction; the running
    // sum along the row then gives each pixel its covered area.
    const double dir = a.y() < b.y() ? 1.0 : -1.0;
    if (dir < 0) {
        std::swap(a, b);
    }
    const double y_top = std::max(a.y(), 0.0);
    const double y_end = std::min(b.y(), static_cast<double>(_height));
    if (y_top >= y_end) {
        return;
    }
    const double dxdy = (b.x() - a.x()) / (b.y() - a.y());
    const double xlimit = _width;
    double x = a.x() + (y_top - a.y()) * dxdy;
    const int row_first = static_cast<int>(y_top);
    const int row_end = static_cast<int>(std::ceil(y_end));
    const auto stride = static_cast<std::size_t>(_width + 2);
    // x stays within 0 and the width, so a cast rounds it down.
    auto floor_of = [](double v) { return static_cast<int>(v); };
    auto ceil_of = [](double v) {
        const int i = static_cast<int>(v);
        return i + (static_cast<double>(i) < v ? 1 : 0);
    };
    for (int y = row_first; y < row_end; ++y) {
        const double dy = std::min<double>(y + 1, y_end) - std::max<double>(y, y_top);
        const double xnext = std::clamp(x + dxdy * dy, 0.0, xlimit);
        const double d = dy * dir;
        const double x0 = std::min(x, xnext);
        const double x1 = std::max(x, xnext);
        const int x0i = floor_of(x0);
        const int x1i = ceil_of(x1);
        float* row = _cells.data() + static_cast<std::size_t>(y) * stride;
        int last = 0;
        if (x1i <= x0i + 1) {
            // Within one pixel, as a steep edge mostly is.
            const double xmf = 0.5 * (x + xnext) - x0i;
            row[x0i] += static_cast<float>(d - d * xmf);
            row[x0i + 1] += static_cast<float>(d * xmf);
            last = x0i + 1;
        } else {
            const double s = 1.0 / (x1 - x0);
            const double x0f = x0 - x0i;
            const double a0 = 0.5 * s * (1.0 - x0f) * (1.0 - x0f);
            const double x1f = x1 - x1i + 1.0;
            const double am = 0.5 * s * x1f * x1f;
            row[x0i] += static_cast<float>(d * a0);
            if (x1i == x0i + 2) {
                row[x0i + 1] += static_cast<float>(d * (1.0 - a0 - am));
            } else {
                const double a1 = s * (1.5 - x0f);
                row[x0i + 1] += static_cast<float>(d * (a1 - a0));
                const auto ds = static_cast<float>(d * s);
                for (int xi = x0i + 2; xi < x1i - 1; ++xi) {
                    row[xi] += ds;
                }
                const double a2 = a1 + (x1i - x0i - 3) * s;
                row[x1i - 1] += static_cast<float>(d * (1.0 - a2 - am));
            }
            row[x1i] += static_cast<float>(d * am);
            last = x1i;
        }
        const auto r = static_cast<std::size_t>(y);
        _first[r] = std::min(_first[r], x0i);
        _last[r] = std::max(_last[r], last);
        std::uint8_t* touched = _touched.data() + r * static_cast<std::size_t>(_blocks);
        for (int b = x0i / BLOCK; b <= last / BLOCK; ++b) {
            touched[b] = 1;
        }
        x = xnext;
    }
    _top = std::min(_top, row_first);
    _bottom = std::max(_bottom, row_end - 1);
}

template <typename ColorAt> void CoverageFill::_paint(QImage& image, ColorAt color_at) {
    const auto stride = static_cast<std::size_t>(_width + 2);
    // An opaque RGB32 image is a premultiplied one whose alpha is 255
    // throughout, which source-over keeps.
    const bool fits = (image.format() == QImage::Format_ARGB32_Premultiplied ||
                       image.format() == QImage::Format_RGB32) &&
                      image.width() == _width && image.height() == _height;
    for (int y = _top; y <= _bottom; ++y) {
        const auto r = static_cast<std::size_t>(y);
        float* cells = _cells.data() + r * stride;
        const int first = _first[r];
        const int last = _last[r];
        if (last < 0) {
            continue;
        }
        std::uint8_t* touched = _touched.data() + r * static_cast<std::size_t>(_blocks);
        if (fits) {
            auto* pixels = reinterpret_cast<QRgb*>(image.scanLine(y));
            auto alpha_of = [](float sum) {
                return static_cast<unsigned>(std::min(std::abs(sum), 1.0f) * 255.0f + 0.5f);
            };
            float sum = 0.0f;
            const int end = std::min(last, _width - 1);
            int x = first;
            while (x <= end) {
                const int block_end = std::min(end, (x / BLOCK) * BLOCK + BLOCK - 1);
                if (touched[x / BLOCK] == 0 && alpha_of(sum) == 0) {
                    // No edge in these cells: the sum, and so every pixel's
                    // coverage, stays what it is, which paints nothing.
                    x = block_end + 1;
                    continue;
                }
                for (; x <= block_end; ++x) {
                    sum += cells[x];
                    if (sum == 0.0f) {
                        continue;
                    }
                    const unsigned alpha = alpha_of(sum);
                    if (alpha == 0) {
                        continue;
                    }
                    const QRgb color = color_at(x);
                    const QRgb src = alpha == 255 ? color : byte_mul(color, alpha);
                    const unsigned keep = 255U - qAlpha(src);
                    pixels[x] = keep == 0 ? src : src + byte_mul(pixels[x], keep);
                }
            }
        }
        // Only cells in touched blocks were written.
        for (int b = first / BLOCK; b <= last / BLOCK; ++b) {
            if (touched[b] != 0) {
                float* from = cells + b * BLOCK;
                std::fill(from, from + std::min(BLOCK, static_cast<int>(stride) - b * BLOCK), 0.0f);
                touched[b] = 0;
            }
        }
        _first[r] = std::numeric_limits<int>::max();
        _last[r] = -1;
    }
    _top = _height;
    _bottom = -1;
}

void CoverageFill::paint(QImage& image, QRgb color) {
    _paint(image, [color](int) { return color; });
}

void CoverageFill::paint(QImage& image, std::span<const QRgb> column_colors) {
    if (column_colors.size() < static_cast<std::size_t>(_width)) {
        _clear();
        return;
    }
    _paint(image, [column_colors](int x) { return column_colors[static_cast<std::size_t>(x)]; });
}

void CoverageFill::_clear() {
    QImage none;
    _paint(none, [](int) { return QRgb{0}; });
}

} // namespace tonkelo
