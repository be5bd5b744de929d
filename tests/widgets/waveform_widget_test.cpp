#include "widgets/waveform_widget.h"

#include "pixels.h"
#include "widgets/palette.h"

#include <QRegularExpression>
#include <QTest>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

using namespace tonkelo;
using namespace tonkelo::test;

namespace {

const QSize STRIP(460, 70);

// The plate is black at alpha 80; where the path's fill overlaps it, it is laid twice.
const QColor PLATE = blend(Qt::black, C_SURFACE, 80 / 255.0);
const QColor DARKER = blend(Qt::black, PLATE, 80 / 255.0);

// The line's gradient runs dark-bright-dark across the width.
QColor line_at(double x, double w) {
    const double t = x / w;
    const double u = t <= 0.5 ? t * 2 : (1 - t) * 2;
    return blend(C_PRIMARY, C_PRIMARY_D, u);
}

QList<float> constant(qsizetype n, float value) {
    return QList<float>(n, value);
}

} // namespace

class WaveformWidgetTest : public QObject {
    Q_OBJECT

private slots:
    void starts_flat_at_fixed_height() {
        WaveformWidget strip;
        QCOMPARE(strip.points(), QList<float>(512, 0.0f));
        QCOMPARE(strip.minimumHeight(), 70);
        QCOMPARE(strip.maximumHeight(), 70);
        QCOMPARE(strip.minimumWidth(), 300);
    }

    // Samples are numbered by their value, so the points shown name their indices.
    void selects_points_data() {
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("count");
        QTest::newRow("empty") << 0 << 1 << 0;
        QTest::newRow("one sample") << 1 << 1 << 1;
        QTest::newRow("short block") << 300 << 1 << 300;
        QTest::newRow("just under two steps") << 1000 << 1 << 512;
        QTest::newRow("step 2, cut short") << 1500 << 2 << 512;
        QTest::newRow("step 3") << 1536 << 3 << 512;
        QTest::newRow("capture block") << 2048 << 4 << 512;
        QTest::newRow("capture block plus three") << 2051 << 4 << 512;
    }

    void selects_points() {
        QFETCH(int, n);
        QFETCH(int, step);
        QFETCH(int, count);
        std::vector<float> block(n);
        for (int i = 0; i < n; ++i) {
            block[i] = float(i);
        }
        QList<float> expected;
        for (int k = 0; k < count; ++k) {
            expected.append(float(k * step));
        }

        WaveformWidget strip;
        strip.set_data(std::span<const float>(block));
        QCOMPARE(strip.points(), expected);

        WaveformWidget from_list;
        from_list.set_data(QList<float>(block.begin(), block.end()));
        QCOMPARE(from_list.points(), expected);
    }

    void a_new_block_replaces_the_last() {
        WaveformWidget strip;
        strip.set_data(constant(2048, 0.5f));
        strip.set_data(constant(3, -0.25f));
        QCOMPARE(strip.points(), constant(3, -0.25f));
    }

    // 512 zeros lie on the centre line, y = 35; the 1.8-pixel line covers 90 % of the
    // two pixel rows beside it and encloses nothing, so the plate stays even.
    void flat_line_at_mid_height() {
        WaveformWidget strip;
        strip.set_data(constant(512, 0.0f));
        const QImage image = render(strip, STRIP);
        for (int x : {40, 230, 400}) {
            const QColor line = blend(line_at(x + 0.5, STRIP.width()), PLATE, 0.9);
            for (int y : {34, 35}) {
                QVERIFY2(distance(image.pixelColor(x, y), line) <= 4,
                         qPrintable(describe(image, {x, y}, line)));
            }
            for (int y : {12, 30, 40, 58}) {
                QVERIFY2(distance(image.pixelColor(x, y), PLATE) <= 2,
                         qPrintable(describe(image, {x, y}, PLATE)));
            }
        }
    }

    // +1 lands at y = 10.2 and -1 at y = 59.8; the last of n points lies one step
    // short of the right edge, here at x = 345 for four points at w = 460.
    void scale_and_spacing_data() {
        QTest::addColumn<float>("value");
        QTest::addColumn<int>("row");
        QTest::newRow("+1") << 1.0f << 10;
        QTest::newRow("-1") << -1.0f << 59;
    }

    void scale_and_spacing() {
        QFETCH(float, value);
        QFETCH(int, row);
        WaveformWidget strip;
        strip.set_data(constant(4, value));
        const QImage image = render(strip, STRIP);
        for (int x : {3, 120, 230, 340}) {
            const QColor line = line_at(x + 0.5, STRIP.width());
            QVERIFY2(distance(image.pixelColor(x, row), line) <= 4,
                     qPrintable(describe(image, {x, row}, line)));
        }
        for (int x : {350, 400}) {
            QVERIFY2(distance(image.pixelColor(x, row), PLATE) <= 2,
                     qPrintable(describe(image, {x, row}, PLATE)));
        }
        QVERIFY2(distance(image.pixelColor(230, 35), PLATE) <= 2,
                 qPrintable(describe(image, {230, 35}, PLATE)));
    }

    // A width change respaces the points at the next paint.
    void follows_the_width() {
        WaveformWidget strip;
        strip.set_data(constant(4, 1.0f));
        const QImage image = render(strip, QSize(800, 70));
        QVERIFY(distance(image.pixelColor(590, 10), line_at(590.5, 800)) <= 4);
        QVERIFY(distance(image.pixelColor(610, 10), PLATE) <= 2);
    }

    void too_few_points_show_the_plate_alone_data() {
        QTest::addColumn<int>("n");
        QTest::newRow("empty") << 0;
        QTest::newRow("one sample") << 1;
    }

    void too_few_points_show_the_plate_alone() {
        QFETCH(int, n);
        WaveformWidget strip;
        strip.set_data(constant(n, 0.0f));
        const QImage image = render(strip, STRIP);
        for (int x : {0, 1, 230}) {
            for (int y : {34, 35}) {
                QVERIFY2(distance(image.pixelColor(x, y), PLATE) <= 2,
                         qPrintable(describe(image, {x, y}, PLATE)));
            }
        }
    }

    // The plate's corners are rounded off: the background shows at the very corners.
    void rounded_plate() {
        WaveformWidget strip;
        const QImage image = render(strip, STRIP);
        for (QPoint p : {QPoint(0, 0), QPoint(459, 0), QPoint(0, 69), QPoint(459, 69)}) {
            QCOMPARE(image.pixelColor(p), C_SURFACE);
        }
        QVERIFY(distance(image.pixelColor(10, 2), PLATE) <= 2);
        QVERIFY(distance(image.pixelColor(2, 60), PLATE) <= 2);
    }

    // A broken device's samples: not numbers show as 0, and values far past
    // full scale as the same line just past the plate's edge, without a word
    // on the terminal; samples the plate can show are drawn as they are.
    void broken_samples_draw_as_their_nearest_picture_data() {
        QTest::addColumn<float>("bad");
        QTest::addColumn<float>("shown_as");
        const float inf = std::numeric_limits<float>::infinity();
        QTest::newRow("NaN") << std::numeric_limits<float>::quiet_NaN() << 0.0f;
        QTest::newRow("infinity") << inf << 0.0f;
        QTest::newRow("minus infinity") << -inf << 0.0f;
        QTest::newRow("+50") << 50.0f << 1e6f;
        QTest::newRow("-1.5e17") << -1.5e17f << -50.0f;
    }

    void broken_samples_draw_as_their_nearest_picture() {
        QFETCH(float, bad);
        QFETCH(float, shown_as);
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        QList<float> block(2048);
        for (qsizetype i = 0; i < block.size(); ++i) {
            block[i] = float(0.6 * std::sin(0.03 * double(i)));
        }
        auto picture = [&](float value) {
            QList<float> b = block;
            for (qsizetype i = 100; i < b.size(); i += 37) {
                b[i] = value;
            }
            WaveformWidget strip;
            strip.set_data(b);
            return render(strip, STRIP);
        };
        const QImage broken = picture(bad);
        QCOMPARE(broken, picture(shown_as));
        // The plate keeps its corners, and the line stays inside the strip.
        QCOMPARE(broken.pixelColor(0, 0), C_SURFACE);
        QCOMPARE(broken.pixelColor(459, 69), C_SURFACE);
    }

    void samples_the_plate_can_show_are_not_clamped() {
        // 1.41 just reaches the plate's top edge; any smaller sample moves the line.
        auto top_row = [](float value) {
            WaveformWidget strip;
            strip.set_data(constant(4, value));
            return render(strip, STRIP).copy(0, 0, 460, 3);
        };
        QVERIFY(top_row(1.41f) != top_row(1.39f));
        QVERIFY(top_row(1.41f) != top_row(1.5f));
    }

    // The strip redraws only the rows the last line and the new one can reach;
    // whatever the last block drew must be gone all the same.
    void a_new_block_leaves_nothing_of_the_last_data() {
        QTest::addColumn<QList<float>>("last");
        QTest::addColumn<QList<float>>("next");
        auto wave = [](double amplitude, double step) {
            QList<float> b(2048);
            for (qsizetype i = 0; i < b.size(); ++i) {
                b[i] = float(amplitude * std::sin(step * double(i)));
            }
            return b;
        };
        QList<float> spikes(2048, 0.0f);
        for (qsizetype i = 0; i < spikes.size(); i += 40) {
            spikes[i] = i % 80 == 0 ? 50.0f : -50.0f; // beyond the plate, both ways
        }
        QTest::newRow("loud to quiet") << wave(0.9, 0.02) << wave(0.05, 0.05);
        QTest::newRow("spikes to flat") << spikes << constant(2048, 0.0f);
        QTest::newRow("quiet to spikes") << wave(0.05, 0.05) << spikes;
        QTest::newRow("high to low") << constant(64, 1.2f) << constant(64, -1.2f);
    }

    void a_new_block_leaves_nothing_of_the_last() {
        QFETCH(QList<float>, last);
        QFETCH(QList<float>, next);
        WaveformWidget strip;
        strip.set_data(last);
        render(strip, STRIP);
        strip.set_data(next);
        WaveformWidget fresh;
        fresh.set_data(next);
        QCOMPARE(render(strip, STRIP), render(fresh, STRIP));
    }

    // One sine period: the humps above and below the centre line are closed by the chord
    // back to the first point, and show darker than the plate on the other side.
    void enclosed_areas_fill_darker() {
        QList<float> period(512);
        for (qsizetype i = 0; i < period.size(); ++i) {
            period[i] = float(0.8 * std::sin(2 * std::numbers::pi * double(i) / 512.0));
        }
        WaveformWidget strip;
        strip.set_data(period);
        const QImage image = render(strip, STRIP);
        struct Probe {
            QPoint p;
            QColor color;
        };
        const Probe probes[] = {
            {{115, 25}, DARKER},
            {{115, 45}, PLATE},
            {{345, 45}, DARKER},
            {{345, 25}, PLATE},
        };
        for (const Probe& probe : probes) {
            QVERIFY2(distance(image.pixelColor(probe.p), probe.color) <= 2,
                     qPrintable(describe(image, probe.p, probe.color)));
        }
    }
};

QTEST_MAIN(WaveformWidgetTest)
#include "waveform_widget_test.moc"
