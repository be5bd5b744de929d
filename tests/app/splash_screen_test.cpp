/*
 * Checks the splash screen by its state and by its pixels. SteppedSplash lets a test call the
 * timer steps by hand, so a count such as 23 fade-in steps holds whatever the machine's speed. The
 * drawing tests then render the widget into an image and compare single pixels with colours worked
 * out from the palette. A fresh splash is fully transparent, so tests of colour first bring its
 * alpha to 1, and the fade-out has to be started before its steps are called. One test leaves the
 * real timers to run from show() to done().
 */
#include "app/splash_screen.h"
#include "stepped_splash.h"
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

} // namespace

// QTest runs each private slot as a test. A slot whose name ends in _data fills a table, and its
// partner runs once per row, with a new splash each time.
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
        QCOMPARE(splash.alpha(), 0.0);
        QCOMPARE(splash.progress(), 0.0);
        QCOMPARE(splash.string_anim(), 0);
        QCOMPARE(splash.tick(), 0);
        QCOMPARE(splash.amplitude(), 0.0);
        QCOMPARE(splash.status_text(), QStringLiteral("Ładowanie... 0%"));

        const std::vector<std::pair<const QTimer*, int>> timers{
            {splash.fade_in_timer(), 16},
            {splash.progress_timer(), 16},
            {splash.string_timer(), 220},
        };
        for (const auto& [timer, interval] : timers) {
            // Stops the test before the lines below would dereference a null timer.
            QVERIFY(timer != nullptr);
            QVERIFY(timer->isActive());
            QCOMPARE(timer->interval(), interval);
            QVERIFY(!timer->isSingleShot());
        }
        // The fade-out timer exists only once the fade-out has begun, so until then the accessor
        // returns null.
        QCOMPARE(splash.fade_out_timer(), nullptr);
    }

    void fade_in_reaches_full_opacity_on_the_23rd_tick() {
        SteppedSplash splash;
        splash._fade_in_step();
        QCOMPARE(splash.alpha(), 0.045);
        // Makes 22 steps in all: 22 * 0.045 = 0.99 is still short of 1. The 23rd would give 1.035
        // and is held at 1.0, which also stops the timer.
        splash.repeat(&SteppedSplash::_fade_in_step, 21);
        QVERIFY(splash.alpha() < 1.0);
        QVERIFY(splash.fade_in_timer()->isActive());
        splash._fade_in_step();
        QCOMPARE(splash.alpha(), 1.0);
        QVERIFY(!splash.fade_in_timer()->isActive());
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

    void progress_eases_towards_full() {
        QFETCH(int, ticks);
        QFETCH(double, progress);
        QFETCH(QString, status);
        SteppedSplash splash;
        splash.repeat(&SteppedSplash::_progress_step, ticks);
        // The table has five decimals, so a correct value differs from it by at most 0.000005.
        QVERIFY2(std::abs(splash.progress() - progress) < 1e-5,
                 qPrintable(QString::number(splash.progress(), 'g', 10)));
        QCOMPARE(splash.status_text(), status);
        // Holds for the row of 96 ticks too: reaching 1.0 does not yet stop the timer.
        QVERIFY(splash.progress_timer()->isActive());
    }

    void progress_timer_stops_on_the_tick_after_full() {
        SteppedSplash splash;
        splash.repeat(&SteppedSplash::_progress_step, 96);
        QCOMPARE(splash.progress(), 1.0);
        QVERIFY(splash.progress_timer()->isActive());
        // The 97th call finds the bar already full, so it leaves the value alone and stops the
        // timer.
        splash._progress_step();
        QCOMPARE(splash.progress(), 1.0);
        QVERIFY(!splash.progress_timer()->isActive());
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
        SteppedSplash splash;
        splash.repeat(&SteppedSplash::_string_step, steps);
        QCOMPARE(splash.tick(), steps);
        QCOMPARE(splash.string_anim(), row);
        // Two decimals in the table leave a rounding error of up to 0.005, and the limit sits just
        // above it.
        QVERIFY2(std::abs(splash.amplitude() - amplitude) < 0.006,
                 qPrintable(QString::number(splash.amplitude())));
    }

    void fade_out_stops_only_the_string_timer() {
        SteppedSplash splash;
        splash.repeat(&SteppedSplash::_string_step, 12);
        splash._start_fade_out();
        QVERIFY(!splash.string_timer()->isActive());
        QVERIFY(splash.fade_in_timer()->isActive());
        QVERIFY(splash.progress_timer()->isActive());
        QVERIFY(splash.fade_out_timer() != nullptr);
        // The splash is the timer's parent and so deletes it along with itself.
        QCOMPARE(splash.fade_out_timer()->parent(), &splash);
        QVERIFY(splash.fade_out_timer()->isActive());
        QCOMPARE(splash.fade_out_timer()->interval(), 16);
        // Starting the fade-out leaves the string as it was. Row 0 here is 12 % 6, not a reset,
        // and the tick of 12 tells the two apart.
        QCOMPARE(splash.tick(), 12);
        QCOMPARE(splash.string_anim(), 0);
    }

    void done_is_emitted_once_between_timer_stop_and_close() {
        SteppedSplash splash;
        splash.show();
        // The fade-out lowers the alpha from where it stands, so it must start at 1 for the count
        // of steps below to hold.
        splash.fade_in_fully();
        splash._start_fade_out();

        int emitted = 0;
        // Both flags start at the opposite of what is expected, so a handler that never ran could
        // not pass the test.
        bool timer_was_active = true;
        bool was_visible = false;
        // The slot runs directly inside the emission. That is the one moment at which the timer
        // has stopped and the window is still visible; after the step returns, the window is
        // closed.
        connect(&splash, &SplashScreen::done, this, [&] {
            ++emitted;
            timer_was_active = splash.fade_out_timer()->isActive();
            was_visible = splash.isVisible();
        });

        // After 18 equal steps some opacity is left and the 19th uses it up, so one step is at
        // least 1/19 and less than 1/18.
        splash.repeat(&SteppedSplash::_fade_out_step, 18);
        QCOMPARE(emitted, 0);
        QVERIFY(splash.alpha() > 0.0);
        QVERIFY(splash.isVisible());

        splash._fade_out_step();
        QCOMPARE(splash.alpha(), 0.0);
        QCOMPARE(emitted, 1);
        QVERIFY(!timer_was_active);
        QVERIFY(was_visible);
        QVERIFY(!splash.isVisible());
    }

    // The one test that runs on the real clock, about 3.1 s.
    void real_timeline_ends_in_done() {
        SplashScreen splash;
        QElapsedTimer clock;
        clock.start();
        splash.show();
        QSignalSpy done(&splash, &SplashScreen::done);
        int tick_at_done = -1;
        // Notes the tick during the emission, so that a string step made later would show as a
        // difference. The -1 stands for no signal yet.
        connect(&splash, &SplashScreen::done, this, [&] { tick_at_done = splash.tick(); });

        // A loaded machine delays timers, never hastens them: the timeline
        // takes at least its 3.1 s, and no more than twelve string steps
        // (the thirteenth would fall after the fade-out began at 2.8 s). How
        // many of them a busy event loop lets through is not fixed; the
        // stepped tests above pin the sequence itself.
        QVERIFY(done.wait(30000));
        const qint64 elapsed = clock.elapsed();
        QVERIFY2(elapsed >= 3000, qPrintable(QString::number(elapsed)));
        // The twelfth string step is due at 12 * 220 = 2640 ms and the thirteenth at 2860 ms.
        QVERIFY2(tick_at_done >= 1 && tick_at_done <= 12,
                 qPrintable(QString::number(tick_at_done)));
        QCOMPARE(splash.string_anim(), tick_at_done % 6);
        QCOMPARE(splash.alpha(), 0.0);
        QVERIFY(!splash.isVisible());
        // The fade-in needs 23 of its 16 ms ticks and the bar 97, which a busy
        // event loop need not let through in 3.1 s (a sanitizer run once gave
        // the bar 95); the stepped tests pin both counts. A stopped bar timer
        // still means a full bar.
        QVERIFY2(splash.progress() > 0.0 && splash.progress() <= 1.0,
                 qPrintable(QString::number(splash.progress(), 'g', 10)));
        if (!splash.progress_timer()->isActive()) {
            QCOMPARE(splash.progress(), 1.0);
        }
        QVERIFY(!splash.string_timer()->isActive());
        QVERIFY(!splash.fade_out_timer()->isActive());

        // Longer than the 220 ms string interval and many 16 ms ones, so a timer still running
        // would change the tick or emit done again.
        QTest::qWait(300);
        QCOMPARE(done.count(), 1);
        QCOMPARE(splash.tick(), tick_at_done);
    }

    void zero_alpha_paints_nothing() {
        SteppedSplash splash;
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

        // Also with a full bar and a vibrating string, once faded out again.
        splash.repeat(&SteppedSplash::_progress_step, 40);
        splash.repeat(&SteppedSplash::_string_step, 2);
        splash.fade_in_fully();
        splash._start_fade_out();
        // The 19 steps bring the alpha from 1 back to 0. The last one also closes the splash,
        // which does not keep it from being rendered.
        splash.repeat(&SteppedSplash::_fade_out_step, 19);
        QVERIFY(all_transparent(render(splash)));
    }

    // No progress or string step has run, so the bar is empty and the string flat. The alpha of 1
    // matters because the expected colours are those of an opaque card.
    void opaque_first_frame() {
        SteppedSplash splash;
        splash.fade_in_fully();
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
        // The last bound keeps pixel 6 outside the card, which is opaque.
        QVERIFY2(outer > 0 && outer < middle && middle < inner && inner < 255,
                 qPrintable(QStringLiteral("%1 %2 %3").arg(outer).arg(middle).arg(inner)));
        QColor halo = C_PRIMARY;
        // Takes the alpha from the pixel itself, so the comparison tests the colour alone; the
        // density was tested just above.
        halo.setAlpha(middle);
        COMPARE_COLOUR(image, 4, 170, halo, 3);

        // Card gradient near the top and the bottom, over the widget's height.
        COMPARE_COLOUR(image, 250, 14, card_at(14), 3);
        COMPARE_COLOUR(image, 30, 170, card_at(170), 3);
        COMPARE_COLOUR(image, 250, 325, card_at(325), 3);

        // Border: a 1.5 px stroke on the card's edge, three quarters over one pixel.
        COMPARE_COLOUR(image, 250, 8, mix(card_at(8), C_PRIMARY, 0.75), 6);
        // The stroke is centred on x = 8 and reaches from 7.25 to 8.75, so it covers pixel 8 from
        // 8.0 to 8.75.
        COMPARE_COLOUR(image, 8, 170, mix(card_at(170), C_PRIMARY, 0.75), 6);

        // Before the first string step row 0 is highlighted on a flat path:
        // violet core, translucent glow beside it, square glow caps.
        COMPARE_COLOUR(image, 250, 72, C_PRIMARY, 2);
        // An alpha of 60 weighs 60 / 255, about 0.24, against the card. Rows 68 and 75 lie equally
        // far from the string's line at y = 72, and row 66 is already clear of the glow.
        const QColor glow = mix(card_at(68), C_PRIMARY, 60.0 / 255.0);
        COMPARE_COLOUR(image, 250, 68, glow, 4);
        COMPARE_COLOUR(image, 250, 75, mix(card_at(75), C_PRIMARY, 60.0 / 255.0), 4);
        COMPARE_COLOUR(image, 250, 66, card_at(66), 3);
        COMPARE_COLOUR(image, 47, 72, mix(card_at(72), C_PRIMARY, 60.0 / 255.0), 4);
        // The corner of the cap: a round cap about the string's end at x = 50 would leave this
        // pixel bare.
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
            // A line centred on a whole y puts half its width into the pixel below, so 1.4 covers
            // 0.7 of it. A width of 2.1 would give 1.05 and is held at 1.
            const double coverage = std::min(1.0, row.width / 2.0);
            COMPARE_COLOUR(image, 250, row.y, mix(card_at(row.y), row.colour, coverage), 6);
            // The rows are 18 px apart, so 9 px further down is midway between two strings, where
            // the bare card must show.
            COMPARE_COLOUR(image, 250, row.y + 9, card_at(row.y + 9), 3);
            COMPARE_COLOUR(image, 460, row.y, card_at(row.y), 3);
        }

        // Track only: no fill, no dot at its left end.
        COMPARE_COLOUR(image, 250, 291, C_SPLASH_TRACK, 2);
        COMPARE_COLOUR(image, 65, 291, C_SPLASH_TRACK, 2);
        // Just left of the track, where a dot at progress 0 would stick out.
        COMPARE_COLOUR(image, 57, 291, card_at(291), 3);

        QVERIFY(label_pixels_near(image, C_MUTED) > 0);
        QCOMPARE(label_pixels_near(image, C_GREEN), 0);
    }

    void highlighted_string_vibrates_about_its_row() {
        SteppedSplash splash;
        splash.fade_in_fully();
        splash.repeat(&SteppedSplash::_string_step, 2); // row 2 at y 108, amplitude 5
        const QImage image = render(splash);

        // Two periods between x 50 and 450: down at x 100 and 300, up at 200
        // and 400, back on the row in between.
        COMPARE_COLOUR(image, 100, 113, C_PRIMARY, 2);
        COMPARE_COLOUR(image, 150, 108, C_PRIMARY, 2);
        COMPARE_COLOUR(image, 200, 103, C_PRIMARY, 2);
        COMPARE_COLOUR(image, 300, 113, C_PRIMARY, 2);
        COMPARE_COLOUR(image, 400, 103, C_PRIMARY, 2);
        // The mirrored points must be bare card, which shows that a single curve is drawn and
        // fixes the sign of the amplitude.
        COMPARE_COLOUR(image, 100, 103, card_at(103), 3);
        COMPARE_COLOUR(image, 200, 113, card_at(113), 3);

        // Row 0 is a plain string again.
        COMPARE_COLOUR(image, 250, 72, C_STRING_GREYS[0], 2);
    }

    void fill_uncovers_a_gradient_spanning_the_track() {
        SteppedSplash splash;
        splash.fade_in_fully();
        splash.repeat(&SteppedSplash::_progress_step, 25); // fill to x = 60 + 380 * 0.5447
        const QImage partial = render(splash);
        // With a progress of 0.54466 this is 60 + int(206.97) = 266.
        const int end = 60 + int(380 * splash.progress());

        COMPARE_COLOUR(partial, 100, 291, fill_at(100), 3);
        // A gradient squeezed into the fill would be about 0.68 along at x = 200; across the whole
        // track it is 140.5 / 380 = 0.37.
        COMPARE_COLOUR(partial, 200, 291, fill_at(200), 3);
        COMPARE_COLOUR(partial, end + 10, 291, C_SPLASH_TRACK, 2);
        // The dot sits on the fill's end and shows past the track's edge.
        QVERIFY(whiteness(partial.pixelColor(end, 291)) > whiteness(fill_at(end)) + 60);
        QVERIFY(whiteness(partial.pixelColor(end, 287)) > whiteness(card_at(287)) + 60);

        // Brings the total to 25 + 71 = 96 steps, the count that fills the bar.
        splash.repeat(&SteppedSplash::_progress_step, 71);
        QCOMPARE(splash.progress(), 1.0);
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
