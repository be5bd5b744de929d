#pragma once

#include <QString>
#include <QWidget>

class QPaintEvent;
class QTimer;

namespace tonkelo {

// Animated start-up window. Its whole life is a fixed timeline counted from
// construction: fade in, fill the bar, fade out at 2.8 s, then emit `done`.
// The bar is pure animation; nothing is loaded meanwhile. Its timers are its
// children, made in this order: the fade-in (16 ms), the bar (16 ms) and the
// string highlight (220 ms) at construction, the fade-out (16 ms) when it
// begins.
class SplashScreen : public QWidget {
    Q_OBJECT

public:
    explicit SplashScreen(QWidget* parent = nullptr);

    // Vibration amplitude of the highlighted string, in pixels.
    double amplitude() const;
    // "Ładowanie... N%" while the bar fills, "✓ Gotowe!" once it is full.
    QString status_text() const;

signals:
    void done();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void _fade_in_step();
    void _progress_step();
    void _string_step();
    void _start_fade_out();
    void _fade_out_step();

    double _progress = 0.0;
    double _alpha = 0.0;
    int _string_anim = 0;
    int _tick = 0;

    QTimer* _fade_in_timer = nullptr;
    QTimer* _progress_timer = nullptr;
    QTimer* _string_timer = nullptr;
    QTimer* _fade_out_timer = nullptr;
};

} // namespace tonkelo
