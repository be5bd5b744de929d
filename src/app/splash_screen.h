#pragma once

#include <QString>
#include <QWidget>

class QPaintEvent;
class QTimer;

namespace tonkelo {

// Animated start-up window. Its whole life is a fixed timeline counted from
// construction: fade in, fill the bar, fade out at 2.8 s, then emit `done`.
// The bar is pure animation; nothing is loaded meanwhile.
class SplashScreen : public QWidget {
    Q_OBJECT

public:
    explicit SplashScreen(QWidget* parent = nullptr);

    double alpha() const { return _alpha; }
    double progress() const { return _progress; }
    int string_anim() const { return _string_anim; }
    int tick() const { return _tick; }

    // Vibration amplitude of the highlighted string, in pixels.
    double amplitude() const;
    // "Ładowanie... N%" while the bar fills, "✓ Gotowe!" once it is full.
    QString status_text() const;

    const QTimer* fade_in_timer() const { return _fade_in_timer; }
    const QTimer* progress_timer() const { return _progress_timer; }
    const QTimer* string_timer() const { return _string_timer; }
    // Null until the fade-out has begun.
    const QTimer* fade_out_timer() const { return _fade_out_timer; }

signals:
    void done();

protected:
    void paintEvent(QPaintEvent* event) override;

    // Timer handlers. Protected so a test can step the timeline without
    // waiting for the clock.
    void _fade_in_step();
    void _progress_step();
    void _string_step();
    void _start_fade_out();
    void _fade_out_step();

private:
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
