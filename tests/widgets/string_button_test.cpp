#include "widgets/string_button.h"

#include "pixels.h"
#include "widgets/palette.h"

#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>

#include <memory>

using namespace tonkelo;
using namespace tonkelo::test;

namespace {

const QSize BUTTON(56, 56);
const QColor OUTLINE_ACCENT = C_PRIMARY;
const QColor OUTLINE_GREY = C_BORDER;
const QColor FILL_HOVER = C_CARD_HOVER;
const QColor FILL_NORMAL = C_CARD;
// The checked gradient half-way out, 14 pixels from the centre.
const QColor FILL_CHECKED_HALF = blend(C_PRIMARY_D, C_PRIMARY_L, 0.5);

enum class Look { Normal, Hovered, Checked };

// Brightest pixel in a rectangle: the fully covered core of the text's strokes.
QColor brightest(const QImage& image, const QRect& rect) {
    QColor best(Qt::black);
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.lightness() > best.lightness()) {
                best = c;
            }
        }
    }
    return best;
}

// Height of the rows in which the letter left ink much brighter than the fill.
int ink_height(const QImage& image) {
    int top = -1;
    int bottom = -1;
    for (int y = 4; y < 32; ++y) {
        for (int x = 8; x < 48; ++x) {
            if (image.pixelColor(x, y).lightness() > 120) {
                top = top < 0 ? y : top;
                bottom = y;
            }
        }
    }
    return top < 0 ? 0 : bottom - top + 1;
}

void check_look(const QImage& image, Look look) {
    QColor fill;
    QColor outline;
    double coverage = 0.75; // of the top pixel rows by a 1.5-pixel pen at y = 2
    QColor letter = C_TEXT_SOFT;
    if (look == Look::Checked) {
        fill = FILL_CHECKED_HALF;
        outline = OUTLINE_ACCENT;
        coverage = 1.0;
        letter = C_TEXT;
    } else if (look == Look::Hovered) {
        fill = FILL_HOVER;
        outline = OUTLINE_ACCENT;
    } else {
        fill = FILL_NORMAL;
        outline = OUTLINE_GREY;
    }
    const QPoint inside(14, 28);
    QVERIFY2(distance(image.pixelColor(inside), fill) <= 4,
             qPrintable(describe(image, inside, fill)));
    const QColor rim = blend(outline, C_SURFACE, coverage);
    QVERIFY2(distance(image.pixelColor(28, 1), rim) <= 6,
             qPrintable(describe(image, {28, 1}, rim)));
    for (QPoint corner : {QPoint(0, 0), QPoint(55, 0), QPoint(0, 55), QPoint(55, 55)}) {
        QCOMPARE(image.pixelColor(corner), C_SURFACE);
    }
    const QColor top = brightest(image, QRect(0, 4, 56, 28));
    QVERIFY2(distance(top, letter) <= 6,
             qPrintable(QStringLiteral("letter %1, expected %2").arg(top.name(), letter.name())));
}

} // namespace

class StringButtonTest : public QObject {
    Q_OBJECT

private slots:
    void construction_data() {
        QTest::addColumn<QString>("note");
        QTest::addColumn<int>("string");
        QTest::addColumn<QString>("tip");
        QTest::newRow("sixth") << "E" << 6 << "Struna 6";
        QTest::newRow("first") << "e" << 1 << "Struna 1";
    }

    void construction() {
        QFETCH(QString, note);
        QFETCH(int, string);
        QFETCH(QString, tip);
        StringButton button(note, string);
        QCOMPARE(button.note_name, note);
        QCOMPARE(button.string_num, string);
        QCOMPARE(button.toolTip(), tip);
        QVERIFY(button.isCheckable());
        QVERIFY(!button.isChecked());
        QVERIFY(button.text().isEmpty());
        QCOMPARE(button.minimumSize(), BUTTON);
        QCOMPARE(button.maximumSize(), BUTTON);
        QCOMPARE(button.cursor().shape(), Qt::PointingHandCursor);
    }

    void looks_data() {
        QTest::addColumn<bool>("checked");
        QTest::addColumn<bool>("hovered");
        QTest::addColumn<int>("look");
        QTest::newRow("normal") << false << false << int(Look::Normal);
        QTest::newRow("hovered") << false << true << int(Look::Hovered);
        QTest::newRow("checked") << true << false << int(Look::Checked);
        QTest::newRow("checked wins over hovered") << true << true << int(Look::Checked);
    }

    void looks() {
        QFETCH(bool, checked);
        QFETCH(bool, hovered);
        QFETCH(int, look);
        StringButton button(QStringLiteral("G"), 3);
        button.setChecked(checked);
        // The flag Qt keeps while the pointer is over a widget, which underMouse() reads.
        button.setAttribute(Qt::WA_UnderMouse, hovered);
        check_look(render(button, BUTTON), Look(look));
    }

    // The number is small and white when checked, grey otherwise, hovered or not.
    void number_colour_follows_checked_state() {
        StringButton button(QStringLiteral("D"), 4);
        const QRect number(18, 36, 20, 12); // clear of the outline
        button.setAttribute(Qt::WA_UnderMouse);
        const QColor grey = brightest(render(button, BUTTON), number);
        QVERIFY2(grey.lightness() <= C_MUTED.lightness() + 3, qPrintable(grey.name()));
        QVERIFY(distance(grey, C_MUTED) <= 40);
        button.setChecked(true);
        const QColor white = brightest(render(button, BUTTON), number);
        QVERIFY2(white.lightness() >= 235, qPrintable(white.name()));
    }

    // The first string's letter is painted as given, a lower-case e.
    void lower_case_first_string() {
        StringButton lower(QStringLiteral("e"), 1);
        StringButton upper(QStringLiteral("E"), 6);
        const int e = ink_height(render(lower, BUTTON));
        const int cap = ink_height(render(upper, BUTTON));
        QVERIFY2(e > 0 && cap - e >= 2, qPrintable(QStringLiteral("%1 vs %2").arg(e).arg(cap)));
    }

    // Keyboard focus shows a light ring over the outline's outer edge, a click
    // none; the circle inside is as without focus.
    void keyboard_focus_shows_a_ring() {
        QWidget host;
        QPalette card = host.palette();
        card.setColor(QPalette::Window, C_SURFACE);
        host.setPalette(card);
        host.resize(200, 100);
        auto* first = new StringButton(QStringLiteral("E"), 6, &host);
        auto* button = new StringButton(QStringLiteral("A"), 5, &host);
        button->move(80, 0);
        host.show();
        QVERIFY(QTest::qWaitForWindowActive(&host));
        // Just outside the outline, where only the ring paints.
        const auto ring = [button] {
            QCoreApplication::processEvents();
            return distance(button->grab().toImage().pixelColor(28, 0), C_SURFACE) > 60;
        };
        QVERIFY(!ring());
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(button->hasFocus());
        QVERIFY(!ring());
        first->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(first, Qt::Key_Tab);
        QVERIFY(button->hasFocus());
        QVERIFY(ring());
        const QColor inside = button->grab().toImage().pixelColor(14, 28);
        QVERIFY2(distance(inside, FILL_CHECKED_HALF) <= 4, qPrintable(inside.name()));
        QTest::keyClick(button, Qt::Key_Backtab);
        QVERIFY(!ring());
    }

    void click_checks_before_clicked() {
        StringButton button(QStringLiteral("A"), 5);
        bool checked_when_clicked = false;
        connect(&button, &QPushButton::clicked, this,
                [&] { checked_when_clicked = button.isChecked(); });
        QTest::mouseClick(&button, Qt::LeftButton);
        QVERIFY(checked_when_clicked);
    }

    // Under a style that does not ask for hover repaints of push buttons, moving the
    // pointer on and off still repaints the button in the right look.
    void hover_follows_the_pointer() {
        std::unique_ptr<QStyle> style(QStyleFactory::create(QStringLiteral("Windows")));
        QVERIFY(style);
        QWidget host;
        host.setStyle(style.get());
        // On the card's colour, as in the window: a button shows what lies behind it.
        QPalette card = host.palette();
        card.setColor(QPalette::Window, C_SURFACE);
        host.setPalette(card);
        host.resize(200, 100);
        auto* button = new StringButton(QStringLiteral("B"), 2, &host);
        button->setStyle(style.get());
        button->move(20, 20);

        PaintWatch paints(*button);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QTRY_VERIFY(paints.count > 0);
        QCoreApplication::processEvents();
        QVERIFY(!button->underMouse());

        paints.count = 0;
        QTest::mouseMove(&host, QPoint(48, 48));
        QTRY_VERIFY(button->underMouse());
        QTRY_VERIFY(paints.count > 0);
        check_look(render(*button, BUTTON), Look::Hovered);

        paints.count = 0;
        QTest::mouseMove(&host, QPoint(150, 80));
        QTRY_VERIFY(!button->underMouse());
        QTRY_VERIFY(paints.count > 0);
        check_look(render(*button, BUTTON), Look::Normal);
    }
};

QTEST_MAIN(StringButtonTest)
#include "string_button_test.moc"
