#include "app/fade_cover.h"
#include "app/startup.h"
#include "stepped_splash.h"
#include "widgets/palette.h"

#include <QElapsedTimer>
#include <QImage>
#include <QMainWindow>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <cmath>
#include <vector>

Q_DECLARE_METATYPE(tonkelo::FadeMethod)

using namespace tonkelo;

namespace {

class SteppedStartup : public Startup {
public:
    using Startup::_fade;
    using Startup::Startup;
};

// The offscreen platform warns on every change of window opacity; the stored
// value is all the window-opacity runs read, so the warning is only noise
// there. The content fade must cause none: they are counted.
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

FadeCover* cover_of(QWidget& window) {
    return window.findChild<FadeCover*>(QString(), Qt::FindDirectChildrenOnly);
}

// The middle of the window as it would reach the screen.
QColor centre_pixel(QWidget& window) {
    const QImage image = window.grab().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

void add_methods() {
    QTest::addColumn<FadeMethod>("method");
    QTest::newRow("window opacity") << FadeMethod::window_opacity;
    QTest::newRow("content opacity") << FadeMethod::content_opacity;
}

// The window keeps its opacity in 1/255 steps, so a step of 0.08 reads back
// as up to one such unit less.
constexpr double OPACITY_UNIT = 1.0 / 255.0;

} // namespace

class StartupTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { previous_handler = qInstallMessageHandler(count_opacity_warnings); }
    void init() { opacity_warnings = 0; }
    void cleanup() {
        QFETCH(FadeMethod, method);
        if (method == FadeMethod::content_opacity) {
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
        // These tests run offscreen: the program's own choice is the content fade.
        FakeMainWindow window;
        QCOMPARE(Startup(&window).fade_method(), FadeMethod::content_opacity);
    }
    void platforms_without_window_opacity_fade_the_contents_data() {
        QTest::addColumn<FadeMethod>("method");
        QTest::newRow("") << FadeMethod::content_opacity;
    }

    void main_window_is_shown_by_done_before_the_splash_closes_data() { add_methods(); }
    void main_window_is_shown_by_done_before_the_splash_closes() {
        QFETCH(FadeMethod, method);
        FakeMainWindow window;
        SteppedSplash splash;
        splash.show();
        SteppedStartup startup(&window, method);
        connect(&splash, &SplashScreen::done, &startup, &Startup::on_splash_done);

        bool window_visible = false;
        bool splash_visible = false;
        double opacity = -1.0;
        connect(&splash, &SplashScreen::done, this, [&] {
            window_visible = window.isVisible();
            splash_visible = splash.isVisible();
            opacity = startup.opacity();
        });

        splash.fade_in_fully();
        splash.repeat(&SteppedSplash::_progress_step, 97);
        splash.repeat(&SteppedSplash::_string_step, 12);
        QVERIFY(!window.isVisible());
        splash._start_fade_out();
        for (int i = 0; i < 18; ++i) {
            splash._fade_out_step();
            QVERIFY(!window.isVisible());
        }
        splash._fade_out_step();

        QVERIFY(window_visible);
        QVERIFY(splash_visible);
        QCOMPARE(opacity, 0.0);
        QVERIFY(window.isVisible());
        QVERIFY(!splash.isVisible());
    }

    void fade_rises_by_008_to_exactly_one_data() { add_methods(); }
    void fade_rises_by_008_to_exactly_one() {
        QFETCH(FadeMethod, method);
        FakeMainWindow window;
        SteppedStartup startup(&window, method);
        startup.on_splash_done();
        QVERIFY(window.isVisible());
        QCOMPARE(startup.opacity(), 0.0);
        if (method == FadeMethod::content_opacity) {
            // The contents fade under the cover; the window stays opaque, and
            // at first shows its background alone.
            QVERIFY(cover_of(window));
            QCOMPARE(window.windowOpacity(), 1.0);
            QCOMPARE(centre_pixel(window), C_BG);
        }

        std::vector<double> levels{startup.opacity()};
        while (levels.back() < 1.0 && levels.size() < 40) {
            startup._fade();
            levels.push_back(startup.opacity());
            if (method == FadeMethod::content_opacity) {
                QCOMPARE(window.windowOpacity(), 1.0);
                // The cover goes as soon as it has nothing left to do.
                QCOMPARE(cover_of(window) == nullptr, levels.back() >= 1.0);
                // The opaque contents show through in proportion, as drawn
                // at that opacity over the background.
                const double a = levels.back();
                const QColor seen = centre_pixel(window);
                const auto blend = [a](int content, int background) {
                    return a * content + (1.0 - a) * background;
                };
                QVERIFY2(std::abs(seen.red() - blend(255, C_BG.red())) <= 2.0 &&
                             std::abs(seen.green() - blend(0, C_BG.green())) <= 2.0 &&
                             std::abs(seen.blue() - blend(0, C_BG.blue())) <= 2.0,
                         qPrintable(QStringLiteral("at %1: %2").arg(a).arg(seen.name())));
            }
        }
        QCOMPARE(levels.size(), std::size_t{14}); // 0.0 and 13 raising steps
        QCOMPARE(levels.back(), 1.0);
        for (std::size_t i = 1; i + 1 < levels.size(); ++i) {
            const double step = levels[i] - levels[i - 1];
            QVERIFY2(step > 0.08 - OPACITY_UNIT - 1e-9 && step <= 0.08 + 1e-9,
                     qPrintable(QStringLiteral("step %1: %2").arg(i).arg(step)));
        }

        startup._fade();
        QCOMPARE(startup.opacity(), 1.0);
        QCOMPARE(window.windowOpacity(), 1.0);
        QVERIFY(!cover_of(window));
        QCOMPARE(centre_pixel(window), OpaqueWidget::COLOR);
    }

    void full_opacity_ends_the_timer_chain() {
        // (Window opacity alone: the content fade has no level to set from
        // outside, and reads 1.0 whenever it is not fading.)
        // A step below full opacity keeps the chain going on its own.
        {
            QWidget window;
            window.show();
            SteppedStartup startup(&window, FadeMethod::window_opacity);
            window.setWindowOpacity(0.5);
            startup._fade();
            const double raised = window.windowOpacity();
            QVERIFY(raised > 0.5);
            QTRY_VERIFY_WITH_TIMEOUT(window.windowOpacity() > raised, 10000);
            QTRY_COMPARE_WITH_TIMEOUT(window.windowOpacity(), 1.0, 10000);
        }

        // At full opacity a step changes nothing and schedules no further one.
        // (The chain above ends with such a step, which may still be pending
        // when 1.0 is first read: hence a window of its own.)
        QWidget window;
        window.show();
        window.setWindowOpacity(1.0);
        SteppedStartup startup(&window, FadeMethod::window_opacity);
        startup._fade();
        QCOMPARE(window.windowOpacity(), 1.0);
        window.setWindowOpacity(0.5);
        const double lowered = window.windowOpacity();
        QTest::qWait(100);
        QCOMPARE(window.windowOpacity(), lowered);
    }
    void full_opacity_ends_the_timer_chain_data() {
        QTest::addColumn<FadeMethod>("method");
        QTest::newRow("") << FadeMethod::window_opacity;
    }

    // Runs on the real clock: about 3.1 s of splash and 0.21 s of fade.
    void real_start_up_hands_over_and_fades_in_data() { add_methods(); }
    void real_start_up_hands_over_and_fades_in() {
        QFETCH(FadeMethod, method);
        FakeMainWindow window;
        SplashScreen splash;
        splash.show();
        Startup startup(&window, method);
        connect(&splash, &SplashScreen::done, &startup, &Startup::on_splash_done);
        QSignalSpy done(&splash, &SplashScreen::done);
        // Timed from the hand-over itself, not from when this loop sees it.
        QElapsedTimer since_done;
        connect(&splash, &SplashScreen::done, this, [&] { since_done.start(); });

        // Generous limits: a loaded machine delays timers, never hastens them.
        QElapsedTimer clock;
        clock.start();
        while (done.isEmpty() && clock.elapsed() < 30000) {
            QVERIFY(!window.isVisible());
            QTest::qWait(10);
        }
        QCOMPARE(done.count(), 1);
        QVERIFY(window.isVisible());

        double last = startup.opacity();
        while (last < 1.0 && since_done.elapsed() < 10000) {
            QTest::qWait(1);
            const double now = startup.opacity();
            QVERIFY(now >= last);
            QVERIFY(now <= 1.0);
            last = now;
        }
        QCOMPARE(last, 1.0);
        // Thirteen steps, each a 16 ms timer after the one before; a coarse
        // timer may fire up to 5 % early.
        QVERIFY2(since_done.elapsed() >= 12 * 16,
                 qPrintable(QString::number(since_done.elapsed())));
    }
};

QTEST_MAIN(StartupTest)
#include "startup_test.moc"
