#pragma once

#include <QColor>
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

public slots:
    // One easing step; public so that tests can step the needle without waiting.
    void _animate();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static void draw_arc(QPainter& painter, const QRectF& rect, double start_deg, double span_deg,
                         const QColor& color, double width);

    double _cents = 0.0;
    double _target = 0.0;
    bool _active = false;
    QTimer* _timer = nullptr;
};

} // namespace tonkelo
