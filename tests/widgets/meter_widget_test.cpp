/*
 * Checks the meter's needle and scale in two ways: by the state the widget reports, and by the
 * colour of pixels in its rendered image at points that Scale works out. set_cents gives the
 * needle a goal of 1.8 degrees per cent, and ticks then ease it there, so a test has to run ticks
 * before it looks at the angle. Positive deviations turn the needle counterclockwise, to the left.
 * Each test or data row starts from a new meter.
 */
#include "widgets/meter_widget.h"

#include "pixels.h"
#include "widgets/palette.h"

#include <QImage>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <limits>
#include <numbers>

using namespace tonkelo;
using namespace tonkelo::test;

namespace {

const QSize MIN_SIZE(380, 200);

// The scale's geometry for a given widget size, worked out independently of the widget.
struct Scale {
    double cx;
    double cy;
    double r;

    // The pivot sits 20 pixels above the bottom edge; the radius is the smaller of half the width
    // and the whole height, less 20. For 380 x 200 that gives the pivot (190, 180) and r = 170;
    // for 600 x 200 the height decides and r = 180.
    explicit Scale(QSize size)
        : cx(size.width() / 2.0)
        , cy(size.height() - 20.0)
        , r(std::min(size.width() / 2.0, double(size.height())) - 20.0) {}

    // Angles run counterclockwise from the right: 0 is the right end of the scale, 90 its top, 180
    // the left end. The sine is subtracted because y grows downwards in an image, and floor picks
    // the pixel that the point falls in.
    QPoint at(double angle_deg, double distance) const {
        const double a = angle_deg * std::numbers::pi / 180.0;
        return {int(std::floor(cx + distance * std::cos(a))),
                int(std::floor(cy - distance * std::sin(a)))};
    }
};

// Eases by a count of steps and not by the clock, so the expected angles can be worked out by
// hand.
void ticks(MeterWidget& meter, int n) {
    test::HeldTimer(meter).step(n);
}

// Geometric easing leaves a remainder of 0.82^n; 300 ticks make it vanish.
void settle_at(MeterWidget& meter, double cents) {
    meter.set_cents(cents);
    ticks(meter, 300);
}

// Here t is the distance from the hub's centre as a share of its radius of 10 pixels, as hub()
// works it out.
QColor hub_gradient_at(double t) {
    return blend(C_PRIMARY_D, C_PRIMARY.lighter(130), t);
}

} // namespace

class MeterWidgetTest : public QObject {
    Q_OBJECT

private slots:
    void starts_inactive_at_rest_with_its_timer_running() {
        MeterWidget meter;
        QCOMPARE(meter.minimumSize(), MIN_SIZE);
        QCOMPARE(meter.cents(), 0.0);
        QCOMPARE(meter.target(), 0.0);
        QVERIFY(!meter.is_active());
        QCOMPARE(meter.needle_color(), C_MUTED);

        const QTimer* timer = meter.findChild<QTimer*>();
        QVERIFY(timer);
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), 16);
    }

    // The timer, not set_cents, moves the needle, even while the meter is hidden.
    void timer_eases_the_needle_while_hidden() {
        MeterWidget meter;
        meter.set_cents(40);
        // target() is the angle the needle has reached, not the one it is heading for, so it is
        // still 0 right after set_cents.
        QCOMPARE(meter.target(), 0.0);
        QTRY_VERIFY_WITH_TIMEOUT(meter.target() > 0.0, 2000);
        QVERIFY(!meter.isVisible());
    }

    void set_cents_clamps_data() {
        QTest::addColumn<double>("given");
        QTest::addColumn<double>("stored");
        QTest::newRow("inside") << 12.5 << 12.5;
        QTest::newRow("at the limit") << -55.0 << -55.0;
        QTest::newRow("far sharp") << 100.0 << 55.0;
        QTest::newRow("far flat") << -100.0 << -55.0;
        QTest::newRow("just past") << 55.01 << 55.0;
    }

    void set_cents_clamps() {
        QFETCH(double, given);
        QFETCH(double, stored);
        MeterWidget meter;
        meter.set_cents(given);
        QCOMPARE(meter.cents(), stored);
        QVERIFY(meter.is_active());
        settle_at(meter, given);
        // At 1.8 degrees to a cent, the limit of 55 stands at 99 degrees, a little past the end of
        // the scale at 90.
        QVERIFY(std::abs(meter.target() - stored * 1.8) < 1e-9);
    }

    // A broken input's reading is no deviation: the needle keeps its goal.
    void set_cents_ignores_what_is_not_finite() {
        for (const double bad : {std::nan(""), std::numeric_limits<double>::infinity(),
                                 -std::numeric_limits<double>::infinity()}) {
            MeterWidget meter;
            meter.set_cents(bad);
            QVERIFY(!meter.is_active());
            settle_at(meter, 12);
            meter.set_cents(bad);
            QCOMPARE(meter.cents(), 12.0);
            // Ten ticks give a changed goal time to show: one clamped to 55 would carry the needle
            // from 21.6 to about 88 degrees, and a NaN angle would fail the comparison as well.
            ticks(meter, 10);
            QVERIFY(std::abs(meter.target() - 12 * 1.8) < 1e-9);
        }
    }

    // reset clears the reading and the active flag without moving the needle, which stays at 40 ·
    // 1.8 = 72 degrees. Later ticks bring it back towards 0, as the "reset, tick 4" row of
    // easing_data has it.
    void reset_keeps_the_needle_where_it_is() {
        MeterWidget meter;
        settle_at(meter, 40);
        meter.reset();
        QCOMPARE(meter.cents(), 0.0);
        QVERIFY(!meter.is_active());
        QVERIFY(std::abs(meter.target() - 72.0) < 1e-9);
    }

    // Angles and colours after a known number of ticks; `start` is where the needle
    // had settled beforehand (NaN: a fresh meter), `sets` the deviations given in turn.
    void easing_data() {
        QTest::addColumn<double>("start");
        QTest::addColumn<QList<double>>("sets");
        QTest::addColumn<bool>("reset");
        QTest::addColumn<int>("tick_count");
        QTest::addColumn<double>("angle");
        QTest::addColumn<QColor>("color");
        const double rest = std::numeric_limits<double>::quiet_NaN();
        using L = QList<double>;
        QTest::newRow("fresh") << rest << L{} << false << 0 << 0.0 << C_MUTED;
        // Each tick covers 18% of the distance left. The goal for 40 is 72 degrees, so tick 1
        // reaches 72 · 0.18 = 12.96 and tick 4 reaches 72 · (1 - 0.82^4) = 39.447.
        QTest::newRow("40, tick 1") << rest << L{40} << false << 1 << 12.96 << C_YELLOW;
        QTest::newRow("40, tick 4") << rest << L{40} << false << 4 << 39.447 << C_RED;
        // From 72 towards 5.4 the needle stands at 5.4 + 66.6 · 0.82^n. The colour goes by that
        // angle, not by the new reading, which would be green at once. Ticks 3 and 4 lie either
        // side of the change from red to yellow (23.4 and 19.7 cents), ticks 14 and 15 either side
        // of yellow to green (5.3 and 4.9).
        QTest::newRow("40 to 3, tick 3") << 40.0 << L{3} << false << 3 << 42.123 << C_RED;
        QTest::newRow("40 to 3, tick 4") << 40.0 << L{3} << false << 4 << 35.511 << C_YELLOW;
        QTest::newRow("40 to 3, tick 14") << 40.0 << L{3} << false << 14 << 9.539 << C_YELLOW;
        QTest::newRow("40 to 3, tick 15") << 40.0 << L{3} << false << 15 << 8.794 << C_GREEN;
        QTest::newRow("reset turns grey at once") << 40.0 << L{} << true << 0 << 72.0 << C_MUTED;
        QTest::newRow("reset, tick 4") << 40.0 << L{} << true << 4 << 32.553 << C_MUTED;
        // No tick runs between the three, so only -10 has an effect: -18 · 0.18 = -3.24.
        QTest::newRow("last of several counts")
            << rest << L{40, -30, -10} << false << 1 << -3.24 << C_GREEN;
        QTest::newRow("flat side, tick 4") << rest << L{-40} << false << 4 << -39.447 << C_RED;
        QTest::newRow("clamped sharp") << 100.0 << L{} << false << 0 << 99.0 << C_RED;
        QTest::newRow("clamped flat") << -100.0 << L{} << false << 0 << -99.0 << C_RED;
    }

    void easing() {
        QFETCH(double, start);
        QFETCH(QList<double>, sets);
        QFETCH(bool, reset);
        QFETCH(int, tick_count);
        QFETCH(double, angle);
        QFETCH(QColor, color);

        MeterWidget meter;
        if (!std::isnan(start)) {
            settle_at(meter, start);
        }
        for (double cents : sets) {
            meter.set_cents(cents);
        }
        if (reset) {
            meter.reset();
        }
        ticks(meter, tick_count);

        QVERIFY2(std::abs(meter.target() - angle) < 0.005,
                 qPrintable(QString::number(meter.target())));
        QCOMPARE(meter.needle_color(), color);

        // The painted needle stands at the eased angle, in the eased colour.
        const QImage image = render(meter, MIN_SIZE);
        const Scale s(MIN_SIZE);
        // The needle's 0 is straight up, which is 90 in Scale's terms. 100 pixels out is clear of
        // the hub and short of the scale, and even at 99 degrees the point, at y = 195, is still
        // inside the image.
        const QPoint p = s.at(90.0 + angle, 100);
        QVERIFY2(nearest(image, p, color) <= 4, qPrintable(describe(image, p, color)));
    }

    // Points that the scale's geometry fixes, at several sizes: `offset` is the
    // distance from the scale circle, positive outwards.
    void scale_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<double>("angle");
        QTest::addColumn<double>("offset");
        QTest::addColumn<QColor>("color");
        const QSize wide(600, 200);
        const QSize tall(380, 300);
        const QSize large(460, 230);
        QTest::newRow("base arc left of centre") << MIN_SIZE << 96.0 << 0.0 << C_BORDER;
        QTest::newRow("base arc right of centre") << MIN_SIZE << 84.0 << 0.0 << C_BORDER;
        QTest::newRow("base arc, sharp gap") << MIN_SIZE << 125.0 << 0.0 << C_BORDER;
        QTest::newRow("base arc, flat gap") << MIN_SIZE << 55.0 << 0.0 << C_BORDER;
        // The base arc is wider than the red band, so it still shows 3.5 pixels out; the green
        // centre zone reaches further, to 4.5 at least.
        QTest::newRow("base arc beside red") << MIN_SIZE << 155.0 << 3.5 << C_BORDER;
        QTest::newRow("centre zone, sharp") << MIN_SIZE << 89.0 << 0.0 << C_GREEN;
        QTest::newRow("centre zone, flat") << MIN_SIZE << 91.0 << 0.0 << C_GREEN;
        QTest::newRow("centre zone above base") << MIN_SIZE << 90.0 << 4.5 << C_GREEN;
        QTest::newRow("inner zone, sharp") << MIN_SIZE << 110.0 << 0.0 << C_YELLOW;
        QTest::newRow("inner zone, flat") << MIN_SIZE << 70.0 << 0.0 << C_YELLOW;
        QTest::newRow("outer zone, sharp") << MIN_SIZE << 155.0 << 0.0 << C_RED;
        QTest::newRow("outer zone, flat") << MIN_SIZE << 25.0 << 0.0 << C_RED;
        QTest::newRow("outer zone, sharp end") << MIN_SIZE << 178.0 << 0.0 << C_RED;
        // Just inside each zone's nominal ends, and in the gaps just beyond their caps.
        QTest::newRow("inner sharp, start") << MIN_SIZE << 100.5 << 0.0 << C_YELLOW;
        QTest::newRow("inner sharp, end") << MIN_SIZE << 119.5 << 0.0 << C_YELLOW;
        QTest::newRow("inner flat, start") << MIN_SIZE << 60.5 << 0.0 << C_YELLOW;
        QTest::newRow("inner flat, end") << MIN_SIZE << 79.5 << 0.0 << C_YELLOW;
        QTest::newRow("outer sharp, start") << MIN_SIZE << 130.5 << 0.0 << C_RED;
        QTest::newRow("outer flat, end") << MIN_SIZE << 49.5 << 0.0 << C_RED;
        // At r = 170 a degree is about 3 pixels, so these four samples lie 4 to 6 pixels beyond
        // the nominal ends, and a longer cap would cover them.
        QTest::newRow("gap before inner sharp") << MIN_SIZE << 98.0 << 0.0 << C_BORDER;
        QTest::newRow("gap after inner flat") << MIN_SIZE << 82.0 << 0.0 << C_BORDER;
        QTest::newRow("gap before outer sharp") << MIN_SIZE << 128.5 << 0.0 << C_BORDER;
        QTest::newRow("gap after outer flat") << MIN_SIZE << 51.5 << 0.0 << C_BORDER;
        // Ticks point inwards from the scale: the one at -50 stops between 9 and 13 pixels in, the
        // one at +25 between 6.5 and 10.
        QTest::newRow("tick -50") << MIN_SIZE << 0.0 << -9.0 << C_MUTED;
        QTest::newRow("past tick -50") << MIN_SIZE << 0.0 << -13.0 << C_SURFACE;
        QTest::newRow("tick -25") << MIN_SIZE << 45.0 << -6.5 << C_MUTED;
        QTest::newRow("tick +25") << MIN_SIZE << 135.0 << -6.5 << C_MUTED;
        QTest::newRow("past tick +25") << MIN_SIZE << 135.0 << -10.0 << C_SURFACE;
        QTest::newRow("tick +50") << MIN_SIZE << 180.0 << -9.0 << C_MUTED;
        QTest::newRow("inside the scale") << MIN_SIZE << 60.0 << -30.0 << C_SURFACE;
        QTest::newRow("outside the scale") << MIN_SIZE << 120.0 << 12.0 << C_SURFACE;
        QTest::newRow("wide: base arc") << wide << 96.0 << 0.0 << C_BORDER;
        QTest::newRow("wide: centre zone") << wide << 89.0 << 0.0 << C_GREEN;
        QTest::newRow("wide: outer zone") << wide << 25.0 << 0.0 << C_RED;
        QTest::newRow("tall: inner zone") << tall << 70.0 << 0.0 << C_YELLOW;
        QTest::newRow("tall: base arc") << tall << 125.0 << 0.0 << C_BORDER;
        QTest::newRow("large: outer zone") << large << 155.0 << 0.0 << C_RED;
        QTest::newRow("large: base arc") << large << 125.0 << 0.0 << C_BORDER;
    }

    void scale() {
        QFETCH(QSize, size);
        QFETCH(double, angle);
        QFETCH(double, offset);
        QFETCH(QColor, color);
        MeterWidget meter;
        const QImage image = render(meter, size);
        const Scale s(size);
        const QPoint p = s.at(angle, s.r + offset);
        QVERIFY2(nearest(image, p, color) <= 3, qPrintable(describe(image, p, color)));
    }

    // At 380 x 200 the arc's top is at y = 10 and its ends at x = 20 and 360; when the
    // height is at most half the width, the top of the arc is cut by the top edge.
    void scale_extent() {
        MeterWidget meter;
        QImage image = render(meter, MIN_SIZE);
        QCOMPARE(image.pixelColor(190, 3), C_SURFACE);
        QCOMPARE(image.pixelColor(12, 150), C_SURFACE);
        QCOMPARE(image.pixelColor(368, 150), C_SURFACE);
        QVERIFY(nearest(image, {22, 150}, C_RED) <= 3);
        QVERIFY(nearest(image, {357, 150}, C_RED) <= 3);

        image = render(meter, QSize(460, 230));
        // Here r and the pivot's y are both 210, so the middle line of the arc touches y = 0 and
        // its outer half is cut off.
        QVERIFY2(distance(image.pixelColor(233, 0), C_GREEN) <= 3,
                 qPrintable(describe(image, {233, 0}, C_GREEN)));
    }

    // A wide, faint glow of the needle's own colour runs beneath the needle.
    void needle_glow_data() {
        QTest::addColumn<double>("cents");
        QTest::addColumn<QColor>("color");
        QTest::newRow("inactive") << 0.0 << C_MUTED;
        QTest::newRow("far flat") << -50.0 << C_RED;
    }

    void needle_glow() {
        QFETCH(double, cents);
        QFETCH(QColor, color);
        MeterWidget meter;
        // For 0 the meter is left fresh: set_cents would make it active, and the grey of an
        // inactive needle would be gone.
        if (cents != 0.0) {
            settle_at(meter, cents);
        }
        const QImage image = render(meter, MIN_SIZE);
        const Scale s(MIN_SIZE);
        const double a = (90.0 + 1.8 * cents) * std::numbers::pi / 180.0;
        // Along the needle, then 3.5 pixels to its side: beyond the needle, inside the glow.
        const QPointF on(s.cx + 80 * std::cos(a), s.cy - 80 * std::sin(a));
        // (sin a, cos a) is at right angles to the needle's direction on screen, (cos a, -sin a).
        // For -50 cents a is 0: the needle lies flat to the right, and the sample moves down from
        // (270, 180) to (270, 183.5).
        const QPointF side = on + 3.5 * QPointF(std::sin(a), std::cos(a));
        const QColor glow = blend(color, C_SURFACE, 40 / 255.0);
        const QPoint p(int(std::floor(side.x())), int(std::floor(side.y())));
        QVERIFY2(distance(image.pixelColor(p), glow) <= 3, qPrintable(describe(image, p, glow)));
        const QPoint far(int(std::floor(on.x() + 8 * std::sin(a))),
                         int(std::floor(on.y() + 8 * std::cos(a))));
        QCOMPARE(image.pixelColor(far), C_SURFACE);
    }

    void hub() {
        MeterWidget meter;
        const QImage image = render(meter, MIN_SIZE);
        const QPointF centre(190, 180);
        // The hub covers the needle's root: inside the dot C_CARD, around it the gradient.
        for (QPoint p : {QPoint(189, 179), QPoint(190, 180), QPoint(191, 178)}) {
            QVERIFY2(distance(image.pixelColor(p), C_CARD) <= 2,
                     qPrintable(describe(image, p, C_CARD)));
        }
        // The needle of a fresh meter points straight up through (190, 174), so finding the
        // gradient there shows that the hub is painted after the needle.
        for (QPoint p : {QPoint(196, 180), QPoint(183, 182), QPoint(190, 174), QPoint(187, 186)}) {
            // The half pixel measures from the pixel's centre: (196, 180) gives (6.5, 0.5), which
            // is 6.52 pixels out, so t = 0.652.
            const QPointF d = QPointF(p) + QPointF(0.5, 0.5) - centre;
            const QColor expected = hub_gradient_at(std::hypot(d.x(), d.y()) / 10.0);
            QVERIFY2(distance(image.pixelColor(p), expected) <= 6,
                     qPrintable(describe(image, p, expected)));
        }
        QCOMPARE(image.pixelColor(201, 180), C_SURFACE);
    }
};

QTEST_MAIN(MeterWidgetTest)
#include "meter_widget_test.moc"
