// What assistive technology reads of the meter, and its keyboard focus.
#include "widgets/meter_accessible.h"
#include "widgets/meter_widget.h"

#include "pixels.h"
#include "widgets/palette.h"

#include <QAccessible>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace tonkelo;
using namespace tonkelo::test;

// Every test, and every row of a data-driven one, builds its own meter, so no reading or focus
// carries over from one to the next.
class MeterAccessibleTest : public QObject {
    Q_OBJECT

private slots:
    // The reported value stops at the ends of the scale, -50 and 50, although the meter itself
    // keeps readings up to 55 either way: 500 is read as 50 and -165 as -50.
    void value_is_the_deviation_on_the_scale_data() {
        QTest::addColumn<double>("cents");
        QTest::addColumn<int>("value");
        QTest::newRow("flat") << -12.0 << -12;
        QTest::newRow("sharp") << 7.0 << 7;
        QTest::newRow("in tune") << 0.0 << 0;
        QTest::newRow("scale end") << 50.0 << 50;
        QTest::newRow("past the sharp end") << 500.0 << 50;
        QTest::newRow("past the flat end") << -165.0 << -50;
    }
    // One interface is fetched at the start and read after each change, so it has to look at the
    // meter afresh. No ticks are run in between: the value follows the reading at once, not the
    // easing needle.
    void value_is_the_deviation_on_the_scale() {
        QFETCH(double, cents);
        QFETCH(int, value);
        MeterWidget meter;
        // QAccessible keeps this interface in its own cache, so the test must not delete it.
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&meter);
        QVERIFY(face);
        QAccessibleValueInterface* v = face->valueInterface();
        QVERIFY(v);
        QCOMPARE(v->minimumValue().toInt(), -50);
        QCOMPARE(v->maximumValue().toInt(), 50);
        QCOMPARE(v->minimumStepSize().toInt(), 1);
        QCOMPARE(v->currentValue().toInt(), 0);
        meter.set_cents(cents);
        QCOMPARE(v->currentValue().toInt(), value);
        // It follows the sound, not the user.
        v->setCurrentValue(20);
        // 20 is no row's expected value, so a write that got through would show in every row.
        QCOMPARE(v->currentValue().toInt(), value);
        meter.reset();
        QCOMPARE(v->currentValue().toInt(), 0);
    }

    void name_state_and_role() {
        MeterWidget meter;
        meter.setAccessibleName(QStringLiteral("A, oktawa 2, minus 12 centów, za nisko"));
        meter.setAccessibleDescription(QStringLiteral("Miernik stroju"));
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&meter);
        QCOMPARE(face->text(QAccessible::Name),
                 QStringLiteral("A, oktawa 2, minus 12 centów, za nisko"));
        QCOMPARE(face->text(QAccessible::Description), QStringLiteral("Miernik stroju"));
        QCOMPARE(face->role(), QAccessible::Dial);
        QVERIFY(face->state().focusable);
        QVERIFY(face->state().readOnly);
    }

    // A Tab stop that shows a ring while it has keyboard focus; a click does
    // not give it focus.
    void tab_focus_shows_a_ring() {
        // The host owns the button and the meter once the layout has taken them in, which is why
        // nothing is deleted here.
        QWidget host;
        host.setStyleSheet(QStringLiteral("background: %1;").arg(C_SURFACE.name()));
        auto* layout = new QVBoxLayout(&host);
        auto* before = new QPushButton(QStringLiteral("x"));
        auto* meter = new MeterWidget;
        layout->addWidget(before);
        layout->addWidget(meter);
        host.show();
        // Keyboard focus needs an active window; without this wait hasFocus() could be false
        // whatever the meter does.
        QVERIFY(QTest::qWaitForWindowActive(&host));
        before->setFocus(Qt::MouseFocusReason);
        const auto edge = [meter] {
            QCoreApplication::processEvents();
            const QImage shown = meter->grab().toImage();
            return shown.pixelColor(1, shown.height() / 2 / int(shown.devicePixelRatio()));
        };
        // Taken while the button has the focus, so this is the edge without a ring; the last check
        // wants exactly this colour back.
        const QColor plain = edge();
        QTest::mouseClick(meter, Qt::LeftButton);
        QVERIFY(!meter->hasFocus());
        QTest::keyClick(before, Qt::Key_Tab);
        QVERIFY(meter->hasFocus());
        QVERIFY2(distance(edge(), C_PRIMARY_L) <= 40, qPrintable(edge().name()));
        QTest::keyClick(meter, Qt::Key_Backtab);
        QVERIFY(before->hasFocus());
        QCOMPARE(edge(), plain);
    }
};

QTEST_MAIN(MeterAccessibleTest)
#include "meter_accessible_test.moc"
