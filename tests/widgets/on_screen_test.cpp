// The painted widgets shown together in a window, checked in the pixels the
// window itself holds (its backing store), at the scale factor the test runs
// with (QT_SCALE_FACTOR): what a widget shows there must be what it paints
// alone, whatever lies behind it and wherever it stands.

#include "pixels.h"
#include "widgets/meter_widget.h"
#include "widgets/palette.h"
#include "widgets/string_button.h"
#include "widgets/waveform_widget.h"

#include <QApplication>
#include <QBackingStore>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <cmath>

using namespace tonkelo;

namespace {

// Far from every colour the widgets paint, so that a widget that let it show
// through would be caught.
const QColor BEHIND(Qt::magenta);

class Backing : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        ++paints;
        QPainter painter(this);
        painter.fillRect(rect(), BEHIND);
    }
};

// Odd positions and sizes, which at fractional scale factors start and end
// half-way into a device pixel.
struct Window {
    Backing backing;
    MeterWidget* meter = new MeterWidget(&backing);
    WaveformWidget* strip = new WaveformWidget(&backing);
    QList<StringButton*> buttons;
    // The test steps the needle itself: a tick of the meter's own timer between
    // the last paint and the comparison would move it.
    test::HeldTimer needle{*meter};

    Window() {
        backing.resize(520, 400);
        meter->setGeometry(13, 7, 381, 201);
        strip->setGeometry(11, 231, 457, 70);
        for (int i = 0; i < 6; ++i) {
            auto* button = new StringButton(QStringLiteral("EADGBe").mid(i, 1), 6 - i, &backing);
            button->move(11 + 63 * i, 313);
            buttons.append(button);
        }
        backing.show();
    }

    // What the window holds: the offscreen platform's window surface is an image.
    QImage shown() const {
        QPaintDevice* surface = backing.backingStore()->paintDevice();
        if (surface == nullptr || surface->devType() != QInternal::Image) {
            return {};
        }
        QImage image = static_cast<QImage*>(surface)->convertToFormat(QImage::Format_RGB32);
        image.setDevicePixelRatio(1.0);
        return image;
    }
};

// The device pixels of `widget` inside the window's, as Qt places them.
QRect device_rect(const QWidget& widget) {
    const qreal ratio = widget.devicePixelRatioF();
    const QPoint at = widget.mapTo(widget.window(), QPoint(0, 0));
    return {QPoint(qRound(at.x() * ratio), qRound(at.y() * ratio)), widget.size() * ratio};
}

// The widget painted alone, over a different colour than its own background.
QImage alone(QWidget& widget) {
    const qreal ratio = widget.devicePixelRatioF();
    QImage image(widget.size() * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::cyan);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    image.setDevicePixelRatio(1.0);
    return image;
}

// Where the window's pixels of `widget` differ from the widget painted alone. At
// fractional scale factors Qt gives a pixel that a widget's edge runs through to
// the widget or to what lies behind it; either may show there, but nothing else.
QString mismatch(const QImage& shown, QWidget& widget) {
    const QImage expected = alone(widget);
    const QRect r = device_rect(widget);
    const QImage got = shown.copy(QRect(r.topLeft(), expected.size()));
    const QRect inner = expected.rect().adjusted(1, 1, -1, -1);
    for (int y = 0; y < expected.height(); ++y) {
        for (int x = 0; x < expected.width(); ++x) {
            const QRgb g = got.pixel(x, y);
            if (g == expected.pixel(x, y) ||
                (!inner.contains(x, y) && QColor(g) == BEHIND &&
                 widget.devicePixelRatioF() != 2.0 && widget.devicePixelRatioF() != 1.0)) {
                continue;
            }
            return QStringLiteral("%1 at device pixel (%2, %3) of %4x%5: %6, alone %7")
                .arg(QString::fromLatin1(widget.metaObject()->className()))
                .arg(x)
                .arg(y)
                .arg(expected.width())
                .arg(expected.height())
                .arg(QColor(g).name(), QColor(expected.pixel(x, y)).name());
        }
    }
    return {};
}

void settle() {
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

} // namespace

class OnScreenTest : public QObject {
    Q_OBJECT

private slots:
    void shown_as_painted_alone() {
        Window w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.backing));
        w.buttons[1]->setChecked(true);
        w.meter->set_cents(-12);
        for (int i = 0; i < 40; ++i) {
            w.needle.step();
        }
        QList<float> block(2048);
        for (qsizetype i = 0; i < block.size(); ++i) {
            block[i] = static_cast<float>(0.7 * std::sin(i * 0.05));
        }
        w.strip->set_data(block);
        settle();
        const QImage shown = w.shown();
        QList<QWidget*> widgets{w.meter, w.strip};
        for (StringButton* b : w.buttons) {
            widgets.append(b);
        }
        for (QWidget* widget : widgets) {
            const QString wrong = mismatch(shown, *widget);
            QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        }
    }

    // Each tick repaints the needle's old and new place only; no trail of an
    // earlier needle may stay behind, however fast or far it swings.
    // The meter keeps what it painted last and mends it where the needle moved:
    // after every tick it must show what a meter painted once at that point shows.
    void swinging_needle_leaves_no_trail() {
        Window w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.backing));
        settle();
        // Each step: a deviation (NaN for a reset) and the ticks after it.
        QList<std::pair<double, int>> steps;
        auto check = [&](const QString& when) {
            const QString wrong = mismatch(w.shown(), *w.meter);
            QVERIFY2(wrong.isEmpty(), qPrintable(when + wrong));
            MeterWidget fresh;
            test::HeldTimer held(fresh);
            fresh.resize(w.meter->size());
            for (const auto& [cents, ticks] : steps) {
                std::isnan(cents) ? fresh.reset() : fresh.set_cents(cents);
                held.step(ticks);
            }
            QVERIFY2(alone(fresh) == alone(*w.meter), qPrintable(when + QStringLiteral("a trail")));
        };
        for (const double cents : {40.0, -40.0, 55.0, -55.0, 3.0}) {
            w.meter->set_cents(cents);
            for (int i = 0; i < 12; ++i) {
                w.needle.step();
                settle();
            }
            steps.append({cents, 12});
            check(QStringLiteral("%1 cents: ").arg(cents));
        }
        w.meter->reset();
        w.needle.step();
        settle();
        steps.append({std::nan(""), 1});
        check(QStringLiteral("after reset: "));
    }

    // Opaque widgets: their repaints leave what lies beneath alone, and a
    // meter's tick repaints a small part of it.
    void repaints_stay_inside() {
        Window w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.backing));
        settle();
        test::PaintWatch watch(*w.meter);
        const QRegion& painted = watch.region;
        const int before = w.backing.paints;
        w.meter->set_cents(20);
        w.needle.step();
        settle();
        w.strip->set_data(QList<float>(512, 0.3f));
        w.buttons[0]->setChecked(true);
        settle();
        QCOMPARE(w.backing.paints, before);
        QVERIFY(!painted.isEmpty());
        const QRect meter = w.meter->rect();
        const QRect bounds = painted.boundingRect();
        QVERIFY2(bounds.width() * bounds.height() * 3 < meter.width() * meter.height(),
                 qPrintable(QStringLiteral("a tick repainted %1x%2 of the meter")
                                .arg(bounds.width())
                                .arg(bounds.height())));
    }

    // Silence gives the strip the same points block after block: nothing to repaint.
    void same_points_repaint_nothing() {
        Window w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.backing));
        settle();
        test::PaintWatch watch(*w.strip);
        w.strip->set_data(QList<float>(2048, 0.0f));
        settle();
        QCOMPARE(watch.count, 0);
        w.strip->set_data(QList<float>(2048, 0.25f));
        settle();
        QCOMPARE(watch.count, 1);
        w.strip->set_data(QList<float>(2048, 0.25f));
        settle();
        QCOMPARE(watch.count, 1);
    }
};

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The style the program runs with, which polishes push buttons.
    QApplication::setStyle(QStringLiteral("Fusion"));
    OnScreenTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "on_screen_test.moc"
