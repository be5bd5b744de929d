#pragma once

#include "widgets/palette.h"

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRect>
#include <QWidget>

class QPainter;
class QRectF;
class QTimer;

namespace tonkelo {

// Half-circle needle meter from -50 to +50 cents; its own timer eases the needle.
class MeterWidget : public QWidget {
    Q_OBJECT

public:
    explicit MeterWidget(QWidget* parent = nullptr);

    void set_cents(double cents);
    void reset();

    double cents() const { return _cents; }
    // Eased needle offset from 12 o'clock in degrees, positive towards the sharp side.
    double target() const { return _target; }
    bool is_active() const { return _active; }
    QColor needle_color() const;

    // The colour of what lies behind the meter, which it paints as its own
    // background: the card's surface unless told otherwise.
    void set_background(const QColor& color);
    QColor background() const { return _background; }

    // What a tick repaints: the needle and the hub wherever the needle stands now.
    QRect needle_rect() const;

public slots:
    // One easing step; public so that tests can step the needle without waiting.
    void _animate();

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    struct Geometry;
    Geometry _scale_geometry() const;
    static void _draw_arc(QPainter& painter, const QRectF& rect, double start_deg, double span_deg,
                          const QColor& color, double width);
    static void _draw_scale(QPainter& painter, const Geometry& g);
    QPointF _tip(const Geometry& g) const;
    static void _draw_needle(QPainter& painter, const Geometry& g, const QPointF& tip,
                             const QColor& color);
    const QImage& _face(const Geometry& g);
    const QImage& _frame(const Geometry& g);

    double _cents = 0.0;
    double _target = 0.0;
    bool _active = false;
    QTimer* _timer = nullptr;
    QColor _background = C_SURFACE;
    bool _focus_ring = false;

    // The background with the scale drawn over it, for the size and pixel ratio
    // it was drawn at: the needle moves over it 62 times a second.
    QImage _face_image;
    // The face with the needle drawn over it, as last painted: while the needle
    // stands still a tick copies it, and a move redraws only where the needle
    // was and is.
    QImage _frame_image;
    QPointF _frame_tip;
    QColor _frame_color;
    QRect _frame_needle;
};

} // namespace tonkelo
