// The hand-over from the splash and the main window's fade-in, as they show:
// visibility, the window's opacity and its pixels. Runs offscreen, where the
// contents fade under a cover, and on Xvfb, where the window's own opacity
// does.
#include "app/fade_in.h"
#include "app/splash_screen.h"
#include "widgets/palette.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QMainWindow>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <cmath>
#include <vector>

using namespace tonkelo;

namespace {

// The offscreen platform warns on every change of window opacity; the content
// fade must cause none: they are counted.
QtMessageHandler previous_handler = nullptr;
int opacity_warnings = 0;
void count_opacity_warnings(QtMsgType type, const QMessageLogContext& context,
                            const QString& text) {
    if (text.contains(QLatin1String("does not support setting window opacity"))) {
        ++opacity_warnings;
    } else if (previous_handler) {
        previous_handler(type, context, text);
    }
}

// Paints itself opaque in one colour, as the program's custom widgets do.
class OpaqueWidget : public QWidget {
public:
    static inline const QColor COLOR{QRgb{0xff0000}};
    OpaqueWidget() { setAttribute(Qt::WA_OpaquePaintEvent); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), COLOR); }
};

// A main window as the program has one: everything inside a central widget.
class FakeMainWindow : public QMainWindow {
public:
    FakeMainWindow() {
        setCentralWidget(new OpaqueWidget);
        resize(200, 150);
    }
};

bool fades_the_window() {
    return fade_method_for(QGuiApplication::platformName()) == FadeMethod::window_opacity;
}

// The middle of the window as it would reach the screen.
QColor centre_pixel(QWidget& window) {
    const QImage image = window.grab().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

// How much of the contents shows, 0.0 to 1.0: the window's opacity, or what
// the red contents' share of the centre pixel says over the background.
double shown(QWidget& window) {
    if (fades_the_window()) {
        return window.windowOpacity();
    }
    return (centre_pixel(window).red() - C_BG.red()) / double(255 - C_BG.red());
}

// Far enough from whole steps of 0.08 to tell; the window keeps its opacity
// in 1/255 steps, and a pixel is a whole number of 1/255 too.
constexpr double TOLERANCE = 2.5 / 255.0;

bool is_whole_steps(double level) {
    const double steps = level / 0.08;
    return std::abs(level - 1.0) < TOLERANCE ||
           std::abs(steps - std::round(steps)) * 0.08 <= std::round(steps) * 1.0 / 255 + TOLERANCE;
}

} // namespace

class FadeInTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { previous_handler = qInstallMessageHandler(count_opacity_warnings); }
    void init() { opacity_warnings = 0; }
    void cleanup() {
        if (!fades_the_window()) {
            QCOMPARE(opacity_warnings, 0);
        }
    }

    void platforms_without_window_opacity_fade_the_contents() {
        QCOMPARE(fade_method_for(QStringLiteral("xcb")), FadeMethod::window_opacity);
        QCOMPARE(fade_method_for(QStringLiteral("windows")), FadeMethod::window_opacity);
        QCOMPARE(fade_method_for(QStringLiteral("cocoa")), FadeMethod::window_opacity);
        for (const char* name : {"wayland", "wayland-egl", "offscreen", "eglfs", "vnc"}) {
            QCOMPARE(fade_method_for(QLatin1String(name)), FadeMethod::content_opacity);
        }
    }

    // On the real clock: about 3.1 s of splash, then the window shows before
    // the splash goes, at nothing of its contents.
    void main_window_is_shown_by_done_before_the_splash_closes() {
        FakeMainWindow window;
        SplashScreen splash;
        FadeIn fade_in(&window);
        connect(&splash, &SplashScreen::done, &fade_in, &FadeIn::on_splash_done);
        bool window_visible = false;
        bool splash_visible = false;
        double at_done = -1.0;
        connect(&splash, &SplashScreen::done, this, [&] {
            window_visible = window.isVisible();
            splash_visible = splash.isVisible();
            at_done = shown(window);
        });
        QSignalSpy done(&splash, &SplashScreen::done);
        splash.show();
        QElapsedTimer clock;
        clock.start();
        // A loaded machine delays timers, never hastens them.
        while (done.isEmpty() && clock.elapsed() < 30000) {
            QVERIFY(!window.isVisible());
            QTest::qWait(10);
        }
        QCOMPARE(done.count(), 1);
        QVERIFY(window_visible);
        QVERIFY(splash_visible);
        QVERIFY2(std::abs(at_done) < TOLERANCE, qPrintable(QString::number(at_done)));
        QVERIFY(!splash.isVisible());
        QVERIFY(window.isVisible());
    }

    // The contents show in whole steps of 0.08, each left for a timer's
    // while, up to exactly all of them; then the chain of steps ends.
    void fade_rises_by_008_to_exactly_one() {
        FakeMainWindow window;
        FadeIn fade_in(&window);
        QElapsedTimer clock;
        fade_in.on_splash_done();
        clock.start();
        QVERIFY(window.isVisible());
        if (!fades_the_window()) {
            // The window stays opaque and at first shows its background alone.
            QCOMPARE(window.windowOpacity(), 1.0);
            QCOMPARE(centre_pixel(window), C_BG);
        }
        std::vector<double> levels{shown(window)};
        while (levels.back() < 1.0 - TOLERANCE / 4 && clock.elapsed() < 10000) {
            QTest::qWait(1);
            const double now = shown(window);
            if (std::abs(now - levels.back()) > TOLERANCE / 4) {
                levels.push_back(now);
            }
        }
        const qint64 took = clock.elapsed();
        QStringList seen;
        for (const double level : levels) {
            seen << QString::number(level, 'f', 3);
        }
        qInfo("levels seen in %lld ms: %s", took, qPrintable(seen.join(u' ')));
        QVERIFY2(std::abs(levels.front()) < TOLERANCE, qPrintable(seen.join(u' ')));
        QCOMPARE(levels.back(), 1.0);
        for (std::size_t i = 1; i < levels.size(); ++i) {
            QVERIFY2(levels[i] > levels[i - 1] && levels[i] <= 1.0, qPrintable(seen.join(u' ')));
            QVERIFY2(is_whole_steps(levels[i]), qPrintable(seen.join(u' ')));
        }
        // Thirteen steps, each a 16 ms timer after the one before; a coarse
        // timer may fire up to 5 % early.
        QVERIFY2(took >= 12 * 15, qPrintable(QString::number(took)));
        // Nothing covers the contents any more.
        QCOMPARE(window.windowOpacity(), 1.0);
        QCOMPARE(centre_pixel(window), OpaqueWidget::COLOR);
        QVERIFY(!window.findChild<QWidget*>(QStringLiteral("fade_cover")));

        if (fades_the_window()) {
            // The last step found full opacity and scheduled no other.
            QTest::qWait(100);
            window.setWindowOpacity(0.5);
            const double lowered = window.windowOpacity();
            QTest::qWait(100);
            QCOMPARE(window.windowOpacity(), lowered);
        }
    }
};

QTEST_MAIN(FadeInTest)
#include "fade_in_test.moc"
