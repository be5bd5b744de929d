#pragma once

#include "widgets/coverage_fill.h"

#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QPolygonF>
#include <QRgb>
#include <QWidget>

#include <span>
#include <vector>

namespace tonkelo {

// Low strip that draws the latest audio block as a violet line on a dark plate.
class WaveformWidget : public QWidget {
    Q_OBJECT

public:
    static constexpr qsizetype MAX_POINTS = 512;

    explicit WaveformWidget(QWidget* parent = nullptr);

    // Shows `block`, subsampled to at most MAX_POINTS points. A sample that is
    // not a number shows as 0, and one far outside full scale as if it were
    // just past the plate's edge.
    void set_data(std::span<const float> block);
    void set_data(const QList<float>& block);

    // The samples currently shown, after subsampling, as they came.
    const QList<float>& points() const { return _data; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Rows of the strip, top and bottom, in its own pixels.
    struct Band {
        double top = 0.0;
        double bottom = 0.0;
    };

    Band _band() const;
    const QImage& _plate();
    const QImage& _frame();
    void _draw_line();
    void _add_stroked_points(QPainterPath& path, double ratio) const;
    bool _skippable(qsizetype from, qsizetype to, double ratio) const;
    void _fill_enclosed();
    const std::vector<QRgb>& _gradient();

    QList<float> _data = QList<float>(MAX_POINTS, 0.0f);
    // The plate drawn over the card's colour, for the size and pixel ratio it
    // was drawn at.
    QImage _plate_image;
    // The plate with the points drawn over it, as last painted; stale once new
    // points came.
    QImage _frame_image;
    bool _stale = true;
    // Where the line in the kept frame can have drawn.
    Band _drawn;
    // Kept between paints for their storage: the line's points in pixels, the
    // line's colour for each device column, the fill.
    QPolygonF _line;
    std::vector<QRgb> _column_colors;
    CoverageFill _fill;
};

} // namespace tonkelo
