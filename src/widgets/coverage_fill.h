#pragma once

#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QRgb>
#include <QTransform>

#include <cstdint>
#include <span>
#include <vector>

namespace tonkelo {

// Antialiased fill of outlines into a premultiplied ARGB32 image, by the exact
// area each pixel has inside the outline, with the non-zero rule (the winding
// a stroker's outline is meant for).
//
// The display widgets stroke with Qt's own QPainterPathStroker, so a line has
// the caps, joins and width Qt would give it, and fill the outline here rather
// than through QPainter: Qt's software painter hands large fills to a thread
// pool and blends a gradient pen span by span, which made a moving needle and a
// block's waveform cost more than capturing and detecting together.
//
// Usage: set the image's size, add outlines in its device pixels, then paint
// them in one colour or one colour per column; painting clears what was added.
// Whatever lies outside the image is clipped at its edges. A pixel that
// outlines of opposite direction share only in part gets their net area, as
// with the usual area-coverage rasterizers; a pixel wholly inside is exact.
class CoverageFill {
public:
    // The size of the image the next outlines are meant for, which they are
    // clipped to; set before adding any. A new size drops what was added.
    void set_size(QSize size);

    // Adds every closed subpath of `path`, mapped through `to_device`, with
    // curves flattened to within a small fraction of a pixel.
    void add_path(const QPainterPath& path, const QTransform& to_device = QTransform());

    // Paints what was added over `image` in `color` (premultiplied) with
    // source-over, and starts afresh. `image` is ARGB32_Premultiplied (or
    // RGB32, which stays opaque), of the size set.
    void paint(QImage& image, QRgb color);

    // The same with the colour of each column x taken from `column_colors[x]`,
    // which holds one premultiplied colour per column of the image.
    void paint(QImage& image, std::span<const QRgb> column_colors);

private:
    void _clear();
    void _line(QPointF a, QPointF b);
    void _line_inside(QPointF a, QPointF b);
    template <typename ColorAt> void _paint(QImage& image, ColorAt color_at);

    int _width = 0;
    int _height = 0;
    // Per row, _width + 2 cells: a pixel's coverage is the running sum of its
    // row's cells up to and including its own. Two more cells take what an
    // edge on the right border leaves for pixels beyond the image.
    std::vector<float> _cells;
    // Per row, the first and last cell that an edge touched, so that painting
    // and clearing visit only those.
    std::vector<int> _first;
    std::vector<int> _last;
    // Per row, one flag for each block of cells that an edge touched.
    std::vector<std::uint8_t> _touched;
    int _blocks = 0;
    int _top = 0;
    int _bottom = -1;
};

} // namespace tonkelo
