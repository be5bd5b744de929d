#pragma once

#include <QImage>
#include <QList>
#include <QWidget>

#include <span>

class QPainter;

namespace tonkelo {

class Backdrop;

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

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static void draw_plate(QPainter& painter, double w, double h);
    void draw_line(QPainter& painter, double w, double h) const;

    QList<float> _data = QList<float>(MAX_POINTS, 0.0f);
    // Inside a window the plate is drawn once over what lies behind the strip;
    // the line is stroked over a copy of it, kept while the points stay the same
    // (set_data drops it when they change).
    Backdrop* _backdrop = nullptr;
    QImage _plate;
    QImage _frame;
    quint64 _plate_generation = 0;
};

} // namespace tonkelo
