/*
 * Paints a fixed-size, frameless splash by hand and animates it with timers that change a few
 * fields and ask for a repaint. The fade-in, progress and string timers start together in the
 * constructor, and a single shot 2.8 seconds later halts the strings and begins the fade-out. Once
 * the opacity is down to zero, the signal goes out and the widget closes. Progress follows an
 * easing curve of its own, not any measured loading work.
 */
#include "app/splash_screen.h"

#include "widgets/palette.h"

#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace tonkelo {

namespace {

// Top row first: thinner towards the bottom, as the greys grow lighter.
constexpr std::array<double, C_STRING_GREYS.size()> STRING_WIDTHS{2.6, 2.1, 1.7, 1.4, 1.1, 0.9};

// Sixty segments for two full waves, so thirty short lines make up each wave.
constexpr int STRING_POINTS = 61;

} // namespace

SplashScreen::SplashScreen(QWidget* parent)
    : QWidget(parent) {
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::SplashScreen);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(500, 340);

    // X11 places the window here; Wayland leaves placement to the compositor
    // and ignores the move.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QPoint centre = screen->geometry().center();
        move(centre.x() - width() / 2, centre.y() - height() / 2);
    }

    _fade_in_timer = new QTimer(this);
    _fade_in_timer->setInterval(16);
    connect(_fade_in_timer, &QTimer::timeout, this, &SplashScreen::_fade_in_step);
    _fade_in_timer->start();

    _progress_timer = new QTimer(this);
    _progress_timer->setInterval(16);
    connect(_progress_timer, &QTimer::timeout, this, &SplashScreen::_progress_step);
    _progress_timer->start();

    // Precise timing keeps the twelfth string step ahead of the fade-out, so
    // the frozen highlight is the same on every run.
    _string_timer = new QTimer(this);
    _string_timer->setTimerType(Qt::PreciseTimer);
    _string_timer->setInterval(220);
    connect(_string_timer, &QTimer::timeout, this, &SplashScreen::_string_step);
    _string_timer->start();

    // The twelfth string step falls due at 2640 ms and the thirteenth would at 2860, so 2800 lies
    // between them. Changing this delay or the 220 ms interval can shift which row is left
    // highlighted.
    QTimer::singleShot(2800, Qt::PreciseTimer, this, &SplashScreen::_start_fade_out);
}

double SplashScreen::amplitude() const {
    // Swings between -5 and 5 pixels, a negative value turning the wave upside down. At tick 2 it
    // is 5·sin(1.6), about 5.0; at tick 4 about -0.3, so the string is almost straight.
    return 5.0 * std::sin(_tick * 0.8);
}

QString SplashScreen::status_text() const {
    if (_progress < 1.0) {
        // The cast truncates, so 0.999 still reads 99%; at 1.0 the text changes instead of showing
        // 100%.
        const int percent = static_cast<int>(_progress * 100.0);
        return QStringLiteral("Ładowanie... %1%").arg(percent);
    }
    return QStringLiteral("✓ Gotowe!");
}

void SplashScreen::_fade_in_step() {
    // A climb from 0 to 1 takes 23 steps of 0.045, about 370 ms at 16 ms each.
    _alpha = std::min(1.0, _alpha + 0.045);
    update();
    if (_alpha >= 1.0) {
        _fade_in_timer->stop();
    }
}

void SplashScreen::_progress_step() {
    // Starting from 0, the first step adds 0.03 and the last ones little more than 0.002. The bar
    // is full on step 96, about 1.5 seconds in and well before the fade-out starts.
    if (_progress < 1.0) {
        // The constant term makes the easing actually arrive at 1.0.
        _progress = std::min(1.0, _progress + (1.0 - _progress) * 0.028 + 0.002);
        update();
    } else {
        _progress_timer->stop();
    }
}

void SplashScreen::_string_step() {
    // The modulus must equal the number of string rows, because painting compares this value with
    // the row index.
    _string_anim = (_string_anim + 1) % 6;
    ++_tick;
    update();
}

void SplashScreen::_start_fade_out() {
    _string_timer->stop();
    _fade_out_timer = new QTimer(this);
    _fade_out_timer->setInterval(16);
    connect(_fade_out_timer, &QTimer::timeout, this, &SplashScreen::_fade_out_step);
    _fade_out_timer->start();
}

void SplashScreen::_fade_out_step() {
    // Falling from 1 to 0 takes 19 steps, about 300 ms. The timer is stopped before the signal is
    // sent, so no further step can send it again.
    _alpha = std::max(0.0, _alpha - 0.055);
    update();
    if (_alpha <= 0.0) {
        _fade_out_timer->stop();
        // Before close(): the receiver shows the main window while the splash
        // is still up, so the application never runs out of visible windows.
        emit done();
        close();
    }
}

void SplashScreen::paintEvent(QPaintEvent* /*event*/) {
    const int w = width();
    const int h = height();

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Applies to everything painted afterwards, so this one value fades the whole splash.
    painter.setOpacity(_alpha);

    // Halo: stacked translucent layers, densest next to the card.
    for (int i = 8; i >= 1; --i) {
        QPainterPath layer;
        layer.addRoundedRect(QRectF(i, i, w - 2 * i, h - 2 * i), 24 - i, 24 - i);
        QColor colour = C_PRIMARY;
        // Alpha runs from 6 for the innermost layer (i = 8) to 48 for the outermost (i = 1). The
        // layers are filled shapes lying over one another, so their colour adds up towards the
        // card.
        colour.setAlpha(6 * (9 - i));
        painter.fillPath(layer, colour);
    }

    QPainterPath card;
    card.addRoundedRect(QRectF(8, 8, w - 16, h - 16), 20, 20);
    QLinearGradient card_gradient(0, 0, 0, h);
    card_gradient.setColorAt(0.0, C_SPLASH_TOP);
    card_gradient.setColorAt(0.5, C_BG);
    card_gradient.setColorAt(1.0, C_SPLASH_BOTTOM);
    painter.fillPath(card, card_gradient);

    painter.setPen(QPen(C_PRIMARY, 1.5));
    painter.drawPath(card);

    const double left = 50.0;
    const double right = w - 50.0;
    for (int row = 0; row < static_cast<int>(STRING_WIDTHS.size()); ++row) {
        const double width = STRING_WIDTHS[row];
        const double y = 72.0 + 18.0 * row;
        if (row != _string_anim) {
            painter.setPen(QPen(C_STRING_GREYS[row], width, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(QPointF(left, y), QPointF(right, y));
            continue;
        }

        const double a = amplitude();
        QPainterPath path;
        for (int step = 0; step < STRING_POINTS; ++step) {
            const double t = step / double(STRING_POINTS - 1);
            // The sine is zero at t = 0 and t = 1, which keeps both ends of the moving string
            // level with the straight ones. Its first peak comes at t = 0.125.
            const QPointF point(left + t * (right - left),
                                y + a * std::sin(4.0 * std::numbers::pi * t));
            if (step == 0) {
                path.moveTo(point);
            } else {
                path.lineTo(point);
            }
        }
        const QPen string_pen(C_PRIMARY, width + 1.2, Qt::SolidLine, Qt::RoundCap);
        QColor glow = C_PRIMARY;
        glow.setAlpha(60);
        painter.setPen(string_pen);
        painter.drawPath(path);
        // The translucent glow covers the first stroke, so the string is drawn again on top to
        // keep its core crisp. In the top row the core is 3.8 wide and the glow 8.6.
        painter.setPen(QPen(glow, width + 6.0));
        painter.drawPath(path);
        painter.setPen(string_pen);
        painter.drawPath(path);
    }

    QFont title_font;
    title_font.setPixelSize(42);
    title_font.setBold(true);
    painter.setFont(title_font);
    painter.setPen(C_TEXT);
    painter.drawText(QRectF(0, 180, w, 60), Qt::AlignCenter, QStringLiteral("🎸  Tonkelo"));

    QFont subtitle_font;
    subtitle_font.setPixelSize(14);
    subtitle_font.setWeight(QFont::Normal);
    painter.setFont(subtitle_font);
    painter.setPen(C_MUTED);
    painter.drawText(QRectF(0, 232, w, 28), Qt::AlignCenter,
                     QStringLiteral("Guitar Tuner  •  Standard E  •  Real-time pitch detection"));

    const double track_x = 60.0;
    const double track_y = 288.0;
    const double track_w = w - 120.0;
    const double track_h = 6.0;
    painter.setPen(Qt::NoPen);
    painter.setBrush(C_SPLASH_TRACK);
    painter.drawRoundedRect(QRectF(track_x, track_y, track_w, track_h), 3, 3);

    // The track is 380 pixels wide, so half the progress fills 190.
    const double fill = track_w * _progress;
    if (fill > 0.0) {
        // Spans the whole track, so the growing fill uncovers it from the left.
        QLinearGradient fill_gradient(track_x, 0, track_x + track_w, 0);
        fill_gradient.setColorAt(0.0, C_PRIMARY_D);
        fill_gradient.setColorAt(0.6, C_PRIMARY);
        fill_gradient.setColorAt(1.0, C_PRIMARY_L);
        painter.setBrush(fill_gradient);
        painter.drawRoundedRect(QRectF(track_x, track_y, fill, track_h), 3, 3);

        // The bright dot marks the moving end of the bar and disappears once the bar is full.
        if (_progress < 1.0) {
            painter.setBrush(QColor(255, 255, 255, 180));
            painter.drawEllipse(QPointF(track_x + fill, track_y + track_h / 2.0), 4.0, 4.0);
        }
    }

    QFont status_font;
    status_font.setPixelSize(11);
    painter.setFont(status_font);
    painter.setPen(_progress < 1.0 ? C_MUTED : C_GREEN);
    painter.drawText(QRectF(0, 302, w, 22), Qt::AlignCenter, status_text());

    painter.end();
}

} // namespace tonkelo
