#pragma once

#include "widgets/palette.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QPolygonF>
#include <QWidget>

#include <span>

class QPainter;

namespace tonkelo {

// Low strip that draws the latest audio block as a violet line on a dark plate.
class WaveformWidget : public QWidget {
    Q_OBJECT

public:
    static constexpr qsizetype MAX_POINTS = 512;

    explicit WaveformWidget(QWidget* parent = nullptr);

    void set_data(std::span<const float> block);
    void set_data(const QList<float>& block);

    // The samples currently shown, after subsampling.
    const QList<float>& points() const { return _data; }

    // The colour of what lies behind the strip, which shows through its plate:
    // the card's surface unless told otherwise.
    void set_background(const QColor& color);
    QColor background() const { return _background; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static void _draw_plate(QPainter& painter, double w, double h);
    void _draw_line(QPainter& painter, double w, double h);
    const QImage& _plate();

    QList<float> _data = QList<float>(MAX_POINTS, 0.0f);
    QColor _background = C_SURFACE;
    // The line's points in pixels, kept between paints for their storage.
    QPolygonF _line;
    // The plate drawn over the background, for the size and pixel ratio it was
    // drawn at.
    QImage _plate_image;
};

} // namespace tonkelo
