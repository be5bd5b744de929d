/*
 * Pins the palette's colours to exact hex text and full opacity. Qt Test runs names_and_alpha()
 * once for each row that names_and_alpha_data() adds, so a mismatch is reported under that row's
 * name. A separate check covers a shade computed from C_PRIMARY.
 */
#include "widgets/palette.h"

#include <QTest>

using namespace tonkelo;

class PaletteTest : public QObject {
    Q_OBJECT

private slots:
    void names_and_alpha_data() {
        QTest::addColumn<QColor>("color");
        QTest::addColumn<QString>("name");
        QTest::newRow("C_BG") << C_BG << "#0d1117";
        QTest::newRow("C_SURFACE") << C_SURFACE << "#161b22";
        QTest::newRow("C_CARD") << C_CARD << "#1c2128";
        QTest::newRow("C_BORDER") << C_BORDER << "#30363d";
        QTest::newRow("C_TEXT") << C_TEXT << "#e6edf3";
        QTest::newRow("C_MUTED") << C_MUTED << "#7d8590";
        QTest::newRow("C_PRIMARY") << C_PRIMARY << "#7c6aff";
        QTest::newRow("C_PRIMARY_D") << C_PRIMARY_D << "#4b3fcc";
        QTest::newRow("C_GREEN") << C_GREEN << "#3fb950";
        QTest::newRow("C_YELLOW") << C_YELLOW << "#d29922";
        QTest::newRow("C_RED") << C_RED << "#f85149";
        QTest::newRow("C_PRIMARY_L") << C_PRIMARY_L << "#9d8fff";
        QTest::newRow("C_CARD_HOVER") << C_CARD_HOVER << "#252b35";
        QTest::newRow("C_TEXT_SOFT") << C_TEXT_SOFT << "#c9d1d9";
        QTest::newRow("C_SPLASH_TOP") << C_SPLASH_TOP << "#1a1535";
        QTest::newRow("C_SPLASH_BOTTOM") << C_SPLASH_BOTTOM << "#111827";
        QTest::newRow("C_SPLASH_TRACK") << C_SPLASH_TRACK << "#1f2937";
        const char* const greys[] = {"#b0b8c8", "#b8bfc9", "#c2c8d2",
                                     "#cbd2db", "#d5dce5", "#e0e8f0"};
        // The palette's own size sets the row count, so greys needs an entry, in the same order,
        // for each element.
        for (std::size_t row = 0; row < C_STRING_GREYS.size(); ++row) {
            QTest::addRow("C_STRING_GREYS[%zu]", row) << C_STRING_GREYS[row] << greys[row];
        }
    }

    // Style sheets are written from name(), so it must give the table's text exactly.
    void names_and_alpha() {
        QFETCH(QColor, color);
        QFETCH(QString, name);
        QCOMPARE(color.name(), name);
        // name() gives #rrggbb without alpha, so a translucent colour would pass the comparison
        // above.
        QCOMPARE(color.alpha(), 255);
    }

    void hub_highlight_is_lightened_primary() {
        // Blue is already at 255 and stays there; lightening raises red from 7c to bf and green
        // from 6a to b6.
        QCOMPARE(C_PRIMARY.lighter(130).name(), "#bfb6ff");
    }
};

// QColor values need no application object, so none is created.
QTEST_APPLESS_MAIN(PaletteTest)
#include "palette_test.moc"
