#include "widgets/coverage_fill.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

using namespace tonkelo;

namespace {

const QSize SIZE(40, 30);
const QRgb WHITE = qRgb(255, 255, 255);

QImage black(QSize size = SIZE) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    return image;
}

// White filled over black: each pixel's red channel is its coverage in 255ths.
QImage filled(const QPainterPath& path, QSize size = SIZE) {
    QImage image = black(size);
    CoverageFill fill;
    fill.set_size(size);
    fill.add_path(path);
    fill.paint(image, WHITE);
    return image;
}

double total_coverage(const QImage& image) {
    double sum = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            sum += qRed(image.pixel(x, y)) / 255.0;
        }
    }
    return sum;
}

// The area of the pixel at (x, y) inside the rectangle `r`.
double overlap(const QRectF& r, int x, int y) {
    const double w =
        std::max(0.0, std::min<double>(r.right(), x + 1) - std::max<double>(r.left(), x));
    const double h =
        std::max(0.0, std::min<double>(r.bottom(), y + 1) - std::max<double>(r.top(), y));
    return w * h;
}

// Largest difference of a channel, and how many pixels differ at all.
std::pair<int, int> difference(const QImage& a, const QImage& b) {
    int worst = 0;
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            const int d = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                    std::abs(qBlue(p) - qBlue(q))});
            worst = std::max(worst, d);
            count += d > 0 ? 1 : 0;
        }
    }
    return {worst, count};
}

} // namespace

class CoverageFillTest : public QObject {
    Q_OBJECT

private slots:
    // Each pixel gets exactly the area of it inside the rectangle, within
    // rounding to 255ths; the rectangle runs either way round.
    void rectangle_covers_its_exact_area_data() {
        QTest::addColumn<QRectF>("rect");
        QTest::addColumn<bool>("reversed");
        QTest::newRow("whole pixels") << QRectF(3, 4, 10, 5) << false;
        QTest::newRow("fractions") << QRectF(2.25, 1.5, 5.5, 2.5) << false;
        QTest::newRow("inside one pixel") << QRectF(6.2, 7.3, 0.5, 0.4) << false;
        QTest::newRow("reversed") << QRectF(2.25, 1.5, 5.5, 2.5) << true;
        QTest::newRow("one row, wide") << QRectF(0.5, 10.75, 38.9, 0.5) << false;
    }

    void rectangle_covers_its_exact_area() {
        QFETCH(QRectF, rect);
        QFETCH(bool, reversed);
        QPainterPath path;
        path.addRect(rect);
        const QImage image = filled(reversed ? path.toReversed() : path);
        for (int y = 0; y < SIZE.height(); ++y) {
            for (int x = 0; x < SIZE.width(); ++x) {
                const int want = static_cast<int>(std::lround(overlap(rect, x, y) * 255));
                const int got = qRed(image.pixel(x, y));
                QVERIFY2(
                    std::abs(got - want) <= 1,
                    qPrintable(
                        QStringLiteral("(%1, %2): %3, want %4").arg(x).arg(y).arg(got).arg(want)));
            }
        }
    }

    // Slanted edges and curves: the covered area sums to the shape's; a
    // curve's, to within its outline flattened to a twentieth of a pixel.
    void shapes_cover_their_area_data() {
        QTest::addColumn<QPainterPath>("path");
        QTest::addColumn<double>("area");
        QTest::addColumn<double>("allowed");
        QPainterPath triangle;
        triangle.moveTo(2.3, 1.1);
        triangle.lineTo(35.7, 8.4);
        triangle.lineTo(11.2, 27.9);
        triangle.closeSubpath();
        // Half the cross product of two sides.
        const double tri = 0.5 * std::abs((35.7 - 2.3) * (27.9 - 1.1) - (11.2 - 2.3) * (8.4 - 1.1));
        QTest::newRow("triangle") << triangle << tri << 0.05;
        QPainterPath circle;
        circle.addEllipse(QPointF(20.4, 14.6), 9.3, 9.3);
        QTest::newRow("circle") << circle << std::numbers::pi * 9.3 * 9.3
                                << 0.05 * 2 * std::numbers::pi * 9.3;
        QPainterPath small;
        small.addEllipse(QPointF(5.5, 5.5), 1.2, 1.2);
        QTest::newRow("small circle")
            << small << std::numbers::pi * 1.2 * 1.2 << 0.05 * 2 * std::numbers::pi * 1.2;
    }

    void shapes_cover_their_area() {
        QFETCH(QPainterPath, path);
        QFETCH(double, area);
        QFETCH(double, allowed);
        const double got = total_coverage(filled(path));
        QVERIFY2(std::abs(got - area) <= allowed,
                 qPrintable(QStringLiteral("%1, want %2").arg(got).arg(area)));
    }

    // Outlines that overlap with the same winding are filled once, as the
    // non-zero rule has it: a stroker's outline overlaps itself at every join.
    void overlaps_fill_once() {
        QPainterPath path;
        path.addRect(QRectF(2.5, 2.5, 20, 10));
        path.addRect(QRectF(10.5, 6.5, 20, 10));
        path.setFillRule(Qt::WindingFill);
        const QImage image = filled(path);
        QCOMPARE(qRed(image.pixel(15, 9)), 255);
        QCOMPARE(qRed(image.pixel(5, 5)), 255);
        QCOMPARE(qRed(image.pixel(25, 14)), 255);
        QCOMPARE(qRed(image.pixel(25, 4)), 0);
        QCOMPARE(qRed(image.pixel(22, 9)), 255); // an edge of the first inside the second
    }

    // A thin and a thick line, stroked by Qt's stroker and filled here, show
    // what QPainter shows for the same pen, within 16/255 at the edges. (Qt
    // draws lines of width 1 and less another way, which no widget uses.)
    void strokes_look_as_qpainter_draws_them_data() {
        QTest::addColumn<double>("width");
        QTest::addColumn<QPointF>("from");
        QTest::addColumn<QPointF>("to");
        QTest::newRow("thin, shallow") << 1.2 << QPointF(3.3, 5.2) << QPointF(36.1, 11.7);
        QTest::newRow("thin, steep") << 1.8 << QPointF(20.2, 2.1) << QPointF(23.9, 27.4);
        QTest::newRow("needle") << 2.5 << QPointF(19.5, 26.0) << QPointF(6.2, 4.4);
        QTest::newRow("glow") << 10.0 << QPointF(12.5, 22.0) << QPointF(28.2, 8.4);
    }

    void strokes_look_as_qpainter_draws_them() {
        QFETCH(double, width);
        QFETCH(QPointF, from);
        QFETCH(QPointF, to);
        QPainterPath line(from);
        line.lineTo(to);
        QPainterPathStroker stroker;
        stroker.setWidth(width);
        stroker.setCapStyle(Qt::RoundCap);
        const QImage ours = filled(stroker.createStroke(line));

        QImage qt = black();
        QPainter painter(&qt);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Qt::white, width, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(from, to);
        painter.end();

        const auto [worst, count] = difference(ours, qt);
        QVERIFY2(
            worst <= 16,
            qPrintable(QStringLiteral("%1 pixels differ, by up to %2/255").arg(count).arg(worst)));
        // Covered along its length, and its area that of a capped band.
        const QPointF mid = (from + to) / 2;
        QCOMPARE(qRed(ours.pixel(mid.toPoint())) > 150, true);
        const double length = std::hypot(to.x() - from.x(), to.y() - from.y());
        const double area = length * width + std::numbers::pi * width * width / 4;
        const double got = total_coverage(ours);
        QVERIFY2(std::abs(got - area) <= 0.01 * area,
                 qPrintable(QStringLiteral("%1, want %2").arg(got).arg(area)));
    }

    // Whatever lies beyond the image's edges is cut off there: the pixels
    // inside get exactly their share, and a shape wholly outside covers nothing.
    void clips_at_the_image_edges() {
        QPainterPath over;
        over.addRect(QRectF(-5.5, -3.25, 60, 20.5)); // past the left, top and right
        QImage image = filled(over);
        for (int x = 0; x < SIZE.width(); ++x) {
            QCOMPARE(qRed(image.pixel(x, 0)), 255);
            QCOMPARE(qRed(image.pixel(x, 16)), 255);
            QCOMPARE(qRed(image.pixel(x, 17)), 64); // a quarter of the row
            QCOMPARE(qRed(image.pixel(x, 18)), 0);
        }

        // A slanted edge that leaves on the left and comes back: the pixels it
        // passes outside count as wholly inside to the right of the border.
        QPainterPath slant;
        slant.moveTo(-10, 0);
        slant.lineTo(10, 0);
        slant.lineTo(10, 20);
        slant.lineTo(-30, 20);
        slant.closeSubpath();
        image = filled(slant);
        QCOMPARE(qRed(image.pixel(0, 10)), 255);
        QCOMPARE(qRed(image.pixel(9, 10)), 255);
        QCOMPARE(qRed(image.pixel(10, 10)), 0);
        QCOMPARE(total_coverage(image), 200.0);

        for (const double dx : {-100.0, 100.0}) {
            QPainterPath outside;
            outside.addEllipse(QPointF(20 + dx, 15), 10, 10);
            QCOMPARE(total_coverage(filled(outside)), 0.0);
        }
        QPainterPath below;
        below.addRect(QRectF(5, 31, 10, 10));
        QCOMPARE(total_coverage(filled(below)), 0.0);
    }

    // Points far off (a broken device's samples reach 1.5e17) leave the image
    // as a plain edge would.
    void far_points() {
        const double huge = 1.5e17;
        QPainterPath far;
        far.moveTo(5, -huge);
        far.lineTo(5, huge);
        far.lineTo(huge, huge);
        far.lineTo(huge, -huge);
        far.closeSubpath();
        const QImage image = filled(far);
        QCOMPARE(qRed(image.pixel(4, 12)), 0);
        QCOMPARE(qRed(image.pixel(5, 12)), 255);
        QCOMPARE(qRed(image.pixel(39, 29)), 255);
    }

    // Source-over in premultiplied colour, and a colour for each column.
    void paints_over_what_is_there() {
        QPainterPath path;
        path.addRect(QRectF(0, 0, 40, 10));
        CoverageFill fill;
        fill.set_size(SIZE);
        QImage image(SIZE, QImage::Format_ARGB32_Premultiplied);
        image.fill(qRgb(100, 150, 200));
        fill.add_path(path);
        fill.paint(image, qPremultiply(qRgba(255, 0, 0, 40)));
        // 255·40/255 + 100·215/255, 150·215/255, 200·215/255
        QCOMPARE(image.pixel(7, 5), qRgb(124, 126, 169));
        QCOMPARE(image.pixel(7, 15), qRgb(100, 150, 200));

        std::vector<QRgb> columns;
        for (int x = 0; x < SIZE.width(); ++x) {
            columns.push_back(qRgb(x, 2 * x, 3 * x));
        }
        fill.add_path(path);
        fill.paint(image, columns);
        for (int x : {0, 13, 39}) {
            QCOMPARE(image.pixel(x, 3), columns[static_cast<std::size_t>(x)]);
        }
        // Painting started afresh: nothing added, nothing painted.
        const QImage before = image;
        fill.paint(image, WHITE);
        QCOMPARE(image, before);
    }
};

QTEST_MAIN(CoverageFillTest)
#include "coverage_fill_test.moc"
