#pragma once

#include "widgets/coverage_fill.h"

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

    // The deviation the needle eases towards, limited to ±55 cents; a value
    // that is not finite is no deviation and is ignored.
    void set_cents(double cents);
    void reset();

    double cents() const { return _cents; }
    // Eased needle offset from 12 o'clock in degrees, positive towards the sharp side.
    double target() const { return _target; }
    bool is_active() const { return _active; }
    QColor needle_color() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private slots:
    // One easing step, on each tick of the meter's own timer.
    void _animate();

private:
    struct Geometry;
    // What a tick repaints: the needle and the hub wherever the needle stands now.
    QRect _needle_rect() const;
    Geometry _scale_geometry() const;
    static void _draw_arc(QPainter& painter, const QRectF& rect, double start_deg, double span_deg,
                          const QColor& color, double width);
    static void _draw_scale(QPainter& painter, const Geometry& g);
    bool _shows(QPointF tip, const QColor& color) const;
    QPointF _tip(const Geometry& g) const;
    void _draw_needle(const Geometry& g, const QPointF& tip, const QColor& color);
    void _restore_face(const QRect& rect);
    const QImage& _face(const Geometry& g);
    const QImage& _frame(const Geometry& g);

    double _cents = 0.0;
    double _target = 0.0;
    bool _active = false;
    QTimer* _timer = nullptr;
    bool _focus_ring = false;

    // The background with the scale drawn over it, for the size and pixel ratio
    // it was drawn at: the needle moves over it 62 times a second.
    QImage _face_image;
    // The hub, drawn once for the face's size and pixel ratio, and where its
    // top-left device pixel goes: it covers the needle's root in every frame.
    QImage _hub_image;
    QPoint _hub_at;
    // The face with the needle drawn over it, as last painted: while the needle
    // stands still a tick copies it, and a move redraws only where the needle
    // was and is.
    QImage _frame_image;
    QPointF _frame_tip;
    QColor _frame_color;
    QRect _frame_needle;
    // The needle's glow and line are filled by our own code: through QPainter
    // a moving needle was the meter's largest cost.
    CoverageFill _fill;
};

} // namespace tonkelo
