#include "app/splash_screen.h"
#include "widgets/palette.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <cstdlib>
#include <vector>

using namespace tonkelo;

namespace {

// Draws the widget without needing it on screen. A new QImage holds undefined pixels, so the
// transparent fill comes first: whatever the widget leaves unpainted must read back as alpha 0.
QImage render(QWidget& widget) {
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image);
    return image;
}

// Blends each channel linearly, alpha included: t = 0 gives a, t = 1 gives b. There is no
// clamping, so t has to stay within 0 to 1.
QColor mix(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(
        a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
        a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}

// The card's gradient runs over the widget's full height.
QColor card_at(int y) {
    // Samples at the pixel's centre, as the painter does. Row 170 gives 170.5 / 340 = 0.5015, just
    // past the middle stop, so it is almost exactly C_BG.
    const double t = (y + 0.5) / 340.0;
    if (t < 0.5) {
        return mix(C_SPLASH_TOP, C_BG, t / 0.5);
    }
    return mix(C_BG, C_SPLASH_BOTTOM, (t - 0.5) / 0.5);
}

// The fill's gradient runs over the whole track, x = 60 to 440.
QColor fill_at(int x) {
    // Does not depend on the progress. For x = 430, t is 370.5 / 380 = 0.975, which lies (0.975 -
    // 0.6) / 0.4 = 0.94 of the way from C_PRIMARY to C_PRIMARY_L.
    const double t = (x + 0.5 - 60.0) / 380.0;
    if (t < 0.6) {
        return mix(C_PRIMARY_D, C_PRIMARY, t / 0.6);
    }
    return mix(C_PRIMARY, C_PRIMARY_L, (t - 0.6) / 0.4);
}

// The largest difference in a single channel, not a sum, so a tolerance of 3 lets every channel be
// off by up to 3.
int distance(const QColor& a, const QColor& b) {
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                     std::abs(a.blue() - b.blue()), std::abs(a.alpha() - b.alpha())});
}

// Low for the saturated violets and dark card, high only where white covers.
int whiteness(const QColor& c) {
    return std::min({c.red(), c.green(), c.blue()});
}

QString describe(const QColor& c) {
    return QStringLiteral("%1 alpha %2").arg(c.name()).arg(c.alpha());
}

// A macro because QFAIL returns from the function it stands in: inside a helper it would leave the
// helper alone and the test would carry on. It also reports the line of the failing comparison.
// The arguments x, y and expected are evaluated again for the message, so they must have no side
// effects.
#define COMPARE_COLOUR(image, x, y, expected, tolerance)                                           \
    do {                                                                                           \
        const QColor actual_ = (image).pixelColor((x), (y));                                       \
        if (distance(actual_, (expected)) > (tolerance)) {                                         \
            QFAIL(qPrintable(QStringLiteral("pixel (%1, %2) is %3, expected %4")                   \
                                 .arg(x)                                                           \
                                 .arg(y)                                                           \
                                 .arg(describe(actual_), describe(expected))));                    \
        }                                                                                          \
    } while (false)

// Counts pixels of the status label's box close to a colour; anti-aliased
// text still has fully covered pixels in its stems.
int label_pixels_near(const QImage& image, const QColor& colour) {
    int count = 0;
    // Rows 302 to 323 over the full width of 500. The result depends on the font, so tests ask
    // whether it is zero, not for an exact count.
    for (int y = 302; y < 324; ++y) {
        for (int x = 0; x < 500; ++x) {
            if (distance(image.pixelColor(x, y), colour) <= 6) {
                ++count;
            }
        }
    }
    return count;
}

// A premultiplied pixel of alpha 0 keeps no colour and reads back as 0, 0, 0, 0, which is why
// margins can be compared with a tolerance of 0.
const QColor TRANSPARENT(0, 0, 0, 0);

// The splash's timeline stepped by hand: its own timers, its children in the
// order it makes them, held and fired one tick at a time, so that none fires
// by itself meanwhile, however long a loaded machine takes over a render.
class Stepper {
public:
    explicit Stepper(SplashScreen& splash)
        : _splash(splash) {}
    QTimer* fade_in() const { return timer(0); }
    QTimer* progress() const { return timer(1); }
    QTimer* string() const { return timer(2); }
    // Null until the fade-out has begun.
    QTimer* fade_out() const { return timer(3); }

    // Stops the timers made at construction.
    void hold() const {
        for (QTimer* t : {fade_in(), progress(), string()}) {
            t->stop();
        }
    }
    // Ticks of a held timer, each with the timer running as it would be;
    // whether the splash left it running after the last.
    static bool fire(QTimer* timer, int times = 1) {
        bool running = timer->isActive();
        for (int i = 0; i < times; ++i) {
            timer->start();
            QMetaObject::invokeMethod(timer, "timeout");
            running = timer->isActive();
            timer->stop();
        }
        return running;
    }
    void fade_in_fully() const { fire(fade_in(), 23); }

private:
    QTimer* timer(int index) const {
        const QList<QTimer*> timers =
            _splash.findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly);
        return index < timers.size() ? timers[index] : nullptr;
    }

    SplashScreen& _splash;
};

// The opacity everything is painted at, as the card's left side shows it:
// there the eight halo layers and the card lie over one another, each scaled
// by it, so the pixel's alpha is 1 - (1 - a) * product of (1 - a * halo).
constexpr double ALPHA_UNIT = 1.0 / 255.0;
double painted_alpha(double a) {
    double clear = 1.0 - a;
    for (int i = 1; i <= 8; ++i) {
        clear *= 1.0 - a * 6 * (9 - i) / 255.0;
    }
    return 1.0 - clear;
}
double shown_alpha(SplashScreen& splash) {
    const double pixel = render(splash).pixelColor(30, 170).alpha() / 255.0;
    double low = 0.0;
    double high = 1.0;
    for (int i = 0; i < 40; ++i) {
        const double mid = (low + high) / 2.0;
        (painted_alpha(mid) < pixel ? low : high) = mid;
    }
    return pixel >= 1.0 ? 1.0 : pixel <= 0.0 ? 0.0 : low;
}

// Where the bar's fill ends along the track's middle line, 60 when empty.
double fill_end(const QImage& image) {
    int x = 60;
    while (x < 440 && distance(image.pixelColor(x, 291), C_SPLASH_TRACK) > 12) {
        ++x;
    }
    // The dot over the fill's end reaches 4 px past it.
    return x == 60 ? 60.0 : x - 4.0;
}

// The row whose string is highlighted: where the vibrating path crosses its
// row, a quarter of the way along, it is violet.
int highlighted_row(const QImage& image) {
    for (int row = 0; row < 6; ++row) {
        if (distance(image.pixelColor(150, 72 + 18 * row), C_PRIMARY) <= 3) {
            return row;
        }
    }
    return -1;
}

} // namespace

class SplashScreenTest : public QObject {
    Q_OBJECT

private slots:
    void window_is_a_centred_frameless_translucent_splash() {
        SplashScreen splash;
        QCOMPARE(splash.windowType(), Qt::SplashScreen);
        QVERIFY(splash.windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(splash.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(splash.testAttribute(Qt::WA_TranslucentBackground));
        // Equal minimum and maximum sizes fix the window at 500 by 340, which the pixel
        // coordinates in the drawing tests rely on.
        QCOMPARE(splash.minimumSize(), QSize(500, 340));
        QCOMPARE(splash.maximumSize(), QSize(500, 340));
        const QPoint centre = QGuiApplication::primaryScreen()->geometry().center();
        QCOMPARE(splash.pos(), centre - QPoint(250, 170));
        // Constructing the splash does not show it; the caller has to call show().
        QVERIFY(!splash.isVisible());
    }

    void construction_starts_the_timeline() {
        SplashScreen splash;
        const Stepper steps(splash);
        QCOMPARE(shown_alpha(splash), 0.0);
        QCOMPARE(splash.amplitude(), 0.0);
        QCOMPARE(splash.status_text(), QStringLiteral("Ładowanie... 0%"));
        const std::vector<std::pair<QTimer*, int>> timers{
            {steps.fade_in(), 16},
            {steps.progress(), 16},
            {steps.string(), 220},
        };
        for (const auto& [timer, interval] : timers) {
            QVERIFY(timer != nullptr);
            QVERIFY(timer->isActive());
            QCOMPARE(timer->interval(), interval);
            QVERIFY(!timer->isSingleShot());
        }
        QCOMPARE(steps.fade_out(), nullptr);
    }

    void fade_in_reaches_full_opacity_on_the_23rd_tick() {
        SplashScreen splash;
        const Stepper steps(splash);
        steps.hold();
        Stepper::fire(steps.fade_in());
        QVERIFY2(std::abs(shown_alpha(splash) - 0.045) <= ALPHA_UNIT,
                 qPrintable(QString::number(shown_alpha(splash))));
        QVERIFY(Stepper::fire(steps.fade_in(), 21));
        QVERIFY(shown_alpha(splash) < 1.0);
        QVERIFY(!Stepper::fire(steps.fade_in()));
        QCOMPARE(shown_alpha(splash), 1.0);
    }

    // The values follow p += 0.028 * (1 - p) + 0.002. From 0 that gives 0.03, then 0.03 + 0.02716
    // + 0.002 = 0.05916. The constant part makes the bar arrive: with the proportional part alone
    // it would approach 1 ever more slowly. The percentage is cut off, not rounded, so 0.05916
    // reads 5% and 0.99927 reads 99%.
    void progress_eases_towards_full_data() {
        QTest::addColumn<int>("ticks");
        QTest::addColumn<double>("progress");
        QTest::addColumn<QString>("status");
        QTest::newRow("0") << 0 << 0.0 << QStringLiteral("Ładowanie... 0%");
        QTest::newRow("1") << 1 << 0.03 << QStringLiteral("Ładowanie... 3%");
        QTest::newRow("2") << 2 << 0.05916 << QStringLiteral("Ładowanie... 5%");
        QTest::newRow("10") << 10 << 0.26489 << QStringLiteral("Ładowanie... 26%");
        QTest::newRow("25") << 25 << 0.54466 << QStringLiteral("Ładowanie... 54%");
        QTest::newRow("50") << 50 << 0.81244 << QStringLiteral("Ładowanie... 81%");
        QTest::newRow("90") << 90 << 0.98827 << QStringLiteral("Ładowanie... 98%");
        QTest::newRow("91") << 91 << 0.99059 << QStringLiteral("Ładowanie... 99%");
        QTest::newRow("95") << 95 << 0.99927 << QStringLiteral("Ładowanie... 99%");
        // Step 96 would come to about 1.0013 and is held at 1.0, where the finished text replaces
        // the percentage.
        QTest::newRow("96") << 96 << 1.0 << QStringLiteral("✓ Gotowe!");
    }

    // The bar's fill ends where the progress puts it, to the pixel.
    void progress_eases_towards_full() {
        QFETCH(int, ticks);
        QFETCH(double, progress);
        QFETCH(QString, status);
        SplashScreen splash;
        const Stepper steps(splash);
        steps.hold();
        steps.fade_in_fully();
        QVERIFY(ticks == 0 || Stepper::fire(steps.progress(), ticks));
        QCOMPARE(splash.status_text(), status);
        // The bar's rounded end and the dot blur the last pixels.
        if (progress < 0.99) {
            const double end = 60.0 + 380.0 * progress;
            const double seen = fill_end(render(splash));
            QVERIFY2(std::abs(seen - end) <= 1.5,
                     qPrintable(QStringLiteral("fill ends at %1, not %2").arg(seen).arg(end)));
        }
    }

    void progress_timer_stops_on_the_tick_after_full() {
        SplashScreen splash;
        const Stepper steps(splash);
        steps.hold();
        QVERIFY(Stepper::fire(steps.progress(), 96));
        QCOMPARE(splash.status_text(), QStringLiteral("✓ Gotowe!"));
        QVERIFY(!Stepper::fire(steps.progress()));
        QCOMPARE(splash.status_text(), QStringLiteral("✓ Gotowe!"));
    }

    // The amplitude follows 5 * sin(0.8 * tick): tick 2 gives 5 * sin(1.6) = 5.00 and tick 4 gives
    // 5 * sin(3.2) = -0.29. The row is the tick modulo 6, while the tick itself counts on, so row
    // 0 comes back at step 6 with another amplitude than at the start.
    void string_steps_move_the_highlight_data() {
        QTest::addColumn<int>("steps");
        QTest::addColumn<int>("row");
        QTest::addColumn<double>("amplitude");
        QTest::newRow("0") << 0 << 0 << 0.0;
        QTest::newRow("1") << 1 << 1 << 3.59;
        QTest::newRow("2") << 2 << 2 << 5.00;
        QTest::newRow("3") << 3 << 3 << 3.38;
        QTest::newRow("4") << 4 << 4 << -0.29;
        QTest::newRow("5") << 5 << 5 << -3.78;
        QTest::newRow("6 wraps to row 0") << 6 << 0 << -4.98;
        QTest::newRow("12") << 12 << 0 << -0.87;
    }

    void string_steps_move_the_highlight() {
        QFETCH(int, steps);
        QFETCH(int, row);
        QFETCH(double, amplitude);
        SplashScreen splash;
        const Stepper stepper(splash);
        stepper.hold();
        stepper.fade_in_fully();
        Stepper::fire(stepper.string(), steps);
        QCOMPARE(highlighted_row(render(splash)), row);
        QVERIFY2(std::abs(splash.amplitude() - amplitude) < 0.006,
                 qPrintable(QString::number(splash.amplitude())));
    }

    // On the real clock up to the fade-out's start at 2.8 s; the fade-out is
    // then stepped by hand.
    void fade_out_stops_the_string_timer_then_ends_in_one_done() {
        SplashScreen splash;
        const Stepper steps(splash);
        int emitted = 0;
        bool timer_was_active = true;
        bool was_visible = false;
        connect(&splash, &SplashScreen::done, this, [&] {
            ++emitted;
            timer_was_active = steps.fade_out()->isActive();
            was_visible = splash.isVisible();
        });
        splash.show();
        QElapsedTimer clock;
        clock.start();
        QTRY_VERIFY_WITH_TIMEOUT(steps.fade_out() != nullptr, 30000);
        steps.fade_out()->stop();
        QVERIFY2(clock.elapsed() >= 2800 * 19 / 20, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!steps.string()->isActive());
        QCOMPARE(steps.fade_out()->interval(), 16);
        const double amplitude = splash.amplitude();

        // Whatever the clock let the fade-in reach, 19 steps of 0.055 end it.
        // The timer runs at each step, as it would; this thread's loop does
        // not spin meanwhile, so it never fires by itself.
        for (int i = 0; i < 19 && emitted == 0; ++i) {
            QVERIFY(splash.isVisible());
            QVERIFY(shown_alpha(splash) > 0.0);
            Stepper::fire(steps.fade_out());
        }
        QCOMPARE(emitted, 1);
        QCOMPARE(shown_alpha(splash), 0.0);
        QVERIFY(!timer_was_active);
        QVERIFY(was_visible);
        QVERIFY(!splash.isVisible());
        // The highlight stood still while the splash faded, and the faded
        // splash paints nothing.
        QCOMPARE(splash.amplitude(), amplitude);
        const QImage faded = render(splash);
        for (int y = 0; y < faded.height(); y += 7) {
            for (int x = 0; x < faded.width(); x += 7) {
                QCOMPARE(faded.pixelColor(x, y).alpha(), 0);
            }
        }
        QTest::qWait(300);
        QCOMPARE(emitted, 1);
    }

    void zero_alpha_paints_nothing() {
        SplashScreen splash;
        const Stepper steps(splash);
        steps.hold();
        const auto all_transparent = [](const QImage& image) {
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    if (image.pixelColor(x, y).alpha() != 0) {
                        return false;
                    }
                }
            }
            return true;
        };
        QVERIFY(all_transparent(render(splash)));
        // Also with a partly filled bar and a vibrating string.
        Stepper::fire(steps.progress(), 40);
        Stepper::fire(steps.string(), 2);
        QVERIFY(all_transparent(render(splash)));
    }

    void opaque_first_frame() {
        SplashScreen splash;
        Stepper(splash).hold();
        Stepper(splash).fade_in_fully();
        const QImage image = render(splash);

        // A one-pixel margin stays transparent.
        COMPARE_COLOUR(image, 0, 0, TRANSPARENT, 0);
        COMPARE_COLOUR(image, 0, 170, TRANSPARENT, 0);
        COMPARE_COLOUR(image, 499, 170, TRANSPARENT, 0);
        COMPARE_COLOUR(image, 250, 339, TRANSPARENT, 0);

        // The halo is violet and grows denser towards the card.
        const int outer = image.pixelColor(1, 170).alpha();
        const int middle = image.pixelColor(4, 170).alpha();
        const int inner = image.pixelColor(6, 170).alpha();
        QVERIFY2(outer > 0 && outer < middle && middle < inner && inner < 255,
                 qPrintable(QStringLiteral("%1 %2 %3").arg(outer).arg(middle).arg(inner)));
        QColor halo = C_PRIMARY;
        halo.setAlpha(middle);
        COMPARE_COLOUR(image, 4, 170, halo, 3);

        // Card gradient near the top and the bottom, over the widget's height.
        COMPARE_COLOUR(image, 250, 14, card_at(14), 3);
        COMPARE_COLOUR(image, 30, 170, card_at(170), 3);
        COMPARE_COLOUR(image, 250, 325, card_at(325), 3);

        // Border: a 1.5 px stroke on the card's edge, three quarters over one pixel.
        COMPARE_COLOUR(image, 250, 8, mix(card_at(8), C_PRIMARY, 0.75), 6);
        COMPARE_COLOUR(image, 8, 170, mix(card_at(170), C_PRIMARY, 0.75), 6);

        // Before the first string step row 0 is highlighted on a flat path:
        // violet core, translucent glow beside it, square glow caps.
        COMPARE_COLOUR(image, 250, 72, C_PRIMARY, 2);
        const QColor glow = mix(card_at(68), C_PRIMARY, 60.0 / 255.0);
        COMPARE_COLOUR(image, 250, 68, glow, 4);
        COMPARE_COLOUR(image, 250, 75, mix(card_at(75), C_PRIMARY, 60.0 / 255.0), 4);
        COMPARE_COLOUR(image, 250, 66, card_at(66), 3);
        COMPARE_COLOUR(image, 47, 72, mix(card_at(72), C_PRIMARY, 60.0 / 255.0), 4);
        COMPARE_COLOUR(image, 46, 68, mix(card_at(68), C_PRIMARY, 60.0 / 255.0), 4);

        // Plain rows, each blended by how much of the pixel its width covers.
        struct Row {
            int y;
            QColor colour;
            double width;
        };
        const Row rows[] = {
            {90, C_STRING_GREYS[1], 2.1},  {108, C_STRING_GREYS[2], 1.7},
            {126, C_STRING_GREYS[3], 1.4}, {144, C_STRING_GREYS[4], 1.1},
            {162, C_STRING_GREYS[5], 0.9},
        };
        for (const Row& row : rows) {
            const double coverage = std::min(1.0, row.width / 2.0);
            COMPARE_COLOUR(image, 250, row.y, mix(card_at(row.y), row.colour, coverage), 6);
            COMPARE_COLOUR(image, 250, row.y + 9, card_at(row.y + 9), 3);
            COMPARE_COLOUR(image, 460, row.y, card_at(row.y), 3);
        }

        // Track only: no fill, no dot at its left end.
        COMPARE_COLOUR(image, 250, 291, C_SPLASH_TRACK, 2);
        COMPARE_COLOUR(image, 65, 291, C_SPLASH_TRACK, 2);
        COMPARE_COLOUR(image, 57, 291, card_at(291), 3);

        QVERIFY(label_pixels_near(image, C_MUTED) > 0);
        QCOMPARE(label_pixels_near(image, C_GREEN), 0);
    }

    void highlighted_string_vibrates_about_its_row() {
        SplashScreen splash;
        const Stepper steps(splash);
        steps.hold();
        steps.fade_in_fully();
        Stepper::fire(steps.string(), 2); // row 2 at y 108, amplitude 5
        const QImage image = render(splash);

        // Two periods between x 50 and 450: down at x 100 and 300, up at 200
        // and 400, back on the row in between.
        COMPARE_COLOUR(image, 100, 113, C_PRIMARY, 2);
        COMPARE_COLOUR(image, 150, 108, C_PRIMARY, 2);
        COMPARE_COLOUR(image, 200, 103, C_PRIMARY, 2);
        COMPARE_COLOUR(image, 300, 113, C_PRIMARY, 2);
        COMPARE_COLOUR(image, 400, 103, C_PRIMARY, 2);
        COMPARE_COLOUR(image, 100, 103, card_at(103), 3);
        COMPARE_COLOUR(image, 200, 113, card_at(113), 3);

        // Row 0 is a plain string again.
        COMPARE_COLOUR(image, 250, 72, C_STRING_GREYS[0], 2);
    }

    void fill_uncovers_a_gradient_spanning_the_track() {
        SplashScreen splash;
        const Stepper steps(splash);
        steps.hold();
        steps.fade_in_fully();
        Stepper::fire(steps.progress(), 25); // fill to x = 60 + 380 * 0.5447
        const QImage partial = render(splash);
        const int end = 60 + int(380 * 0.54466);

        COMPARE_COLOUR(partial, 100, 291, fill_at(100), 3);
        COMPARE_COLOUR(partial, 200, 291, fill_at(200), 3);
        COMPARE_COLOUR(partial, end + 10, 291, C_SPLASH_TRACK, 2);
        // The dot sits on the fill's end and shows past the track's edge.
        QVERIFY(whiteness(partial.pixelColor(end, 291)) > whiteness(fill_at(end)) + 60);
        QVERIFY(whiteness(partial.pixelColor(end, 287)) > whiteness(card_at(287)) + 60);

        Stepper::fire(steps.progress(), 71);
        QCOMPARE(splash.status_text(), QStringLiteral("✓ Gotowe!"));
        const QImage full = render(splash);
        COMPARE_COLOUR(full, 70, 291, fill_at(70), 3);
        COMPARE_COLOUR(full, 430, 291, fill_at(430), 3);
        // No dot at the full end.
        COMPARE_COLOUR(full, 442, 291, card_at(291), 3);
        QVERIFY(label_pixels_near(full, C_GREEN) > 0);
        QCOMPARE(label_pixels_near(full, C_MUTED), 0);
    }
};

// The class with Q_OBJECT is declared in this source file, so its generated .moc has to be
// included here, after the class.
QTEST_MAIN(SplashScreenTest)
#include "splash_screen_test.moc"
