// Renders the display components in their key states to PNG files, so that a developer
// can look at them without audio hardware or a display.

#include "app/splash_screen.h"
#include "audio/capture_format.h"
#include "widgets/meter_widget.h"
#include "widgets/palette.h"
#include "widgets/string_button.h"
#include "widgets/waveform_widget.h"
#include "window/tuner_window.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QList>
#include <QTemporaryFile>
#include <QTextStream>
#include <QTimer>
#include <QTimerEvent>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <numbers>

namespace {

using namespace tonkelo;

class Snapshots {
public:
    explicit Snapshots(const QDir& dir)
        : _dir(dir) {}

    // Renders the widget alone on the card colour it sits on in the window, at the
    // screen's pixel ratio.
    bool save(QWidget& widget, const QSize& size, const QString& name) {
        widget.resize(size);
        QImage image = scaled_image(widget, size);
        image.fill(CARD_BACKGROUND);
        widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return save_image(image, name);
    }

    bool save_image(const QImage& image, const QString& name) {
        const QString path = _dir.filePath(name + QStringLiteral(".png"));
        if (!image.save(path)) {
            QTextStream(stderr) << "cannot write " << path << '\n';
            return false;
        }
        QTextStream(stdout) << path << '\n';
        return true;
    }

    static QImage scaled_image(const QWidget& widget, const QSize& size) {
        const qreal ratio = widget.devicePixelRatioF();
        QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        return image;
    }

private:
    QDir _dir;
};

// Steps the meter's own timer, as the event loop would tick it, until the
// needle comes to rest.
void settle(MeterWidget& meter) {
    QTimer* timer = meter.findChild<QTimer*>();
    for (int i = 0; i < 400; ++i) {
        QTimerEvent tick(timer->timerId());
        QCoreApplication::sendEvent(timer, &tick);
    }
}

bool meter_group(Snapshots& out) {
    bool ok = true;
    const QSize size(380, 200);
    {
        MeterWidget meter;
        ok &= out.save(meter, size, QStringLiteral("meter_rest"));
    }
    const QList<std::pair<int, QString>> deviations{
        {-50, QStringLiteral("m50")}, {-12, QStringLiteral("m12")}, {0, QStringLiteral("0")},
        {3, QStringLiteral("p3")},    {25, QStringLiteral("p25")},  {55, QStringLiteral("p55")},
    };
    for (const auto& [cents, tag] : deviations) {
        MeterWidget meter;
        meter.set_cents(cents);
        settle(meter);
        ok &= out.save(meter, size, QStringLiteral("meter_%1").arg(tag));
    }
    {
        // Grey at once, still where it stood: reset does not move the needle by itself.
        MeterWidget meter;
        meter.set_cents(25);
        settle(meter);
        meter.reset();
        ok &= out.save(meter, size, QStringLiteral("meter_inactive"));
    }
    {
        // Wider than twice its height: the scale touches the top edge.
        MeterWidget meter;
        meter.set_cents(-12);
        settle(meter);
        ok &= out.save(meter, QSize(460, 230), QStringLiteral("meter_m12_460x230"));
    }
    return ok;
}

QList<float> guitar_block() {
    // A decaying low E with a couple of overtones, as one capture block.
    QList<float> block(BUFFER_FRAMES);
    const double f = 82.41;
    for (qsizetype i = 0; i < block.size(); ++i) {
        const double t = static_cast<double>(i) / SAMPLE_RATE;
        const double a = 2.0 * std::numbers::pi * f * t;
        const double v = 0.6 * std::sin(a) + 0.25 * std::sin(2 * a + 0.4) + 0.12 * std::sin(3 * a);
        block[i] = static_cast<float>(v * std::exp(-t * 6.0));
    }
    return block;
}

bool waveform_group(Snapshots& out) {
    bool ok = true;
    const QSize size(460, 70);
    {
        WaveformWidget strip;
        ok &= out.save(strip, size, QStringLiteral("waveform_flat"));
    }
    {
        WaveformWidget strip;
        strip.set_data(guitar_block());
        ok &= out.save(strip, size, QStringLiteral("waveform_guitar"));
    }
    return ok;
}

bool string_button_group(Snapshots& out) {
    bool ok = true;
    const QSize size(56, 56);
    {
        StringButton button(QStringLiteral("E"), 6);
        ok &= out.save(button, size, QStringLiteral("string_normal"));
    }
    {
        StringButton button(QStringLiteral("A"), 5);
        // Rendering looks only at the pointer flag, which Qt keeps for enter and leave.
        button.setAttribute(Qt::WA_UnderMouse);
        ok &= out.save(button, size, QStringLiteral("string_hovered"));
    }
    {
        StringButton button(QStringLiteral("e"), 1);
        button.setChecked(true);
        ok &= out.save(button, size, QStringLiteral("string_checked"));
    }
    {
        StringButton button(QStringLiteral("B"), 2);
        button.setChecked(true);
        button.setAttribute(Qt::WA_UnderMouse);
        ok &= out.save(button, size, QStringLiteral("string_checked_hovered"));
    }
    return ok;
}

bool splash_group(Snapshots& out) {
    // Fully faded in, the bar past half way, the third row at full swing: the
    // splash's own timers (its children: fade-in, bar, string) fired by hand
    // instead of waiting for them.
    SplashScreen splash;
    const QList<QTimer*> timers =
        splash.findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly);
    const auto fire = [&timers](int timer, int times) {
        for (int i = 0; i < times; ++i) {
            QMetaObject::invokeMethod(timers.at(timer), "timeout");
        }
    };
    fire(0, 56);
    fire(1, 56);
    fire(2, 2);
    QImage image = Snapshots::scaled_image(splash, splash.size());
    image.fill(Qt::transparent);
    splash.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return out.save_image(image, QStringLiteral("splash_mid"));
}

void settle(TunerWindow& window) {
    // The meter eases on its own 16 ms timer; step it to where it comes to rest.
    settle(*window.findChild<MeterWidget*>());
    QApplication::processEvents();
}

bool window_group(Snapshots& out) {
    bool ok = true;
    const AudioBlock block = guitar_block();
    // The opening size first, then narrower, wider and taller ones, resized in
    // place as a user would drag the window's edge.
    const QList<QSize> other_sizes{QSize(520, 850), QSize(640, 960), QSize(900, 1000)};
    auto shot = [&](const QString& name, const std::function<void(TunerWindow&)>& act) {
        TunerWindow window;
        window.show();
        QApplication::processEvents();
        act(window);
        settle(window);
        ok &= out.save_image(window.grab().toImage(), name);
        for (const QSize& size : other_sizes) {
            window.resize(size);
            QApplication::processEvents();
            settle(window);
            ok &= out.save_image(
                window.grab().toImage(),
                QStringLiteral("%1_%2x%3").arg(name).arg(size.width()).arg(size.height()));
        }
    };
    shot(QStringLiteral("window_waiting"), [](TunerWindow&) {});
    const auto play = [&](TunerWindow& w, double freq) { w.show_pitch(freq, block); };
    shot(QStringLiteral("window_in_tune"), [&](TunerWindow& w) { play(w, 110.2); });
    shot(QStringLiteral("window_too_low"), [&](TunerWindow& w) { play(w, 109.4); });
    shot(QStringLiteral("window_too_high"), [&](TunerWindow& w) { play(w, 85.0); });
    shot(QStringLiteral("window_locked"), [&](TunerWindow& w) {
        w.findChild<StringButton*>(QStringLiteral("string_btn_0"))->click();
        play(w, 110.0);
    });
    return ok;
}

// Each group renders one component.
const QList<std::function<bool(Snapshots&)>> GROUPS{
    meter_group, waveform_group, string_button_group, window_group, splash_group,
};

} // namespace

// The largest difference of any colour channel between two pixels.
int channel_difference(QRgb a, QRgb b) {
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
}

// Compares each PNG in `reference` with the one of the same name just written
// to `dir`; writes where they differ to dir/differences/NAME.png, each
// channel's difference times 16 so that the allowed 16/255 shows white, and
// prints the largest difference of each. Fails when one is over `allowed`, or
// an image is missing or of another size.
bool compare(const QDir& dir, const QDir& reference, int allowed) {
    const QStringList names = reference.entryList({QStringLiteral("*.png")}, QDir::Files);
    if (names.isEmpty()) {
        QTextStream(stderr) << "no reference images in " << reference.path() << '\n';
        return false;
    }
    if (!dir.mkpath(QStringLiteral("differences"))) {
        return false;
    }
    bool ok = true;
    QTextStream out(stdout);
    for (const QString& name : names) {
        const QImage want = QImage(reference.filePath(name)).convertToFormat(QImage::Format_ARGB32);
        const QImage got = QImage(dir.filePath(name)).convertToFormat(QImage::Format_ARGB32);
        if (got.isNull() || got.size() != want.size()) {
            QTextStream(stderr) << name << ": missing, or not the reference's size\n";
            ok = false;
            continue;
        }
        QImage shown(want.size(), QImage::Format_RGB32);
        int worst = 0;
        qsizetype differ = 0;
        for (int y = 0; y < want.height(); ++y) {
            const auto* a = reinterpret_cast<const QRgb*>(want.constScanLine(y));
            const auto* b = reinterpret_cast<const QRgb*>(got.constScanLine(y));
            auto* d = reinterpret_cast<QRgb*>(shown.scanLine(y));
            for (int x = 0; x < want.width(); ++x) {
                const int diff = channel_difference(a[x], b[x]);
                worst = std::max(worst, diff);
                differ += diff > 0 ? 1 : 0;
                auto amplified = [](int u, int v) { return std::min(255, 16 * std::abs(u - v)); };
                d[x] =
                    qRgb(amplified(qRed(a[x]), qRed(b[x])), amplified(qGreen(a[x]), qGreen(b[x])),
                         amplified(qBlue(a[x]), qBlue(b[x])));
            }
        }
        shown.save(dir.filePath(QStringLiteral("differences/") + name));
        out << name << ": " << differ << " pixels differ, by at most " << worst << "/255\n";
        if (worst > allowed) {
            QTextStream(stderr) << name << ": a pixel differs by " << worst << "/255, more than "
                                << allowed << '\n';
            ok = false;
        }
    }
    return ok;
}

int main(int argc, char** argv) {
    const QString usage = QStringLiteral(
        "usage: tonkelo-snapshots [--scale FACTOR] [--against REFERENCE] DIR\n"
        "Renders the widgets, the main window and the splash screen into PNG files in DIR,\n"
        "which is created if need be, on a screen of FACTOR device pixels per pixel\n"
        "(1 by default; 1.5 and 2 show what a scaled desktop shows).\n"
        "With --against, compares them with the PNGs in REFERENCE, writes where they\n"
        "differ to DIR/differences, and fails when a pixel differs by more than 16/255.\n");
    QStringList args;
    for (int i = 1; i < argc; ++i) {
        args.append(QString::fromLocal8Bit(argv[i]));
    }
    double scale = 1.0;
    QString reference;
    while (args.size() >= 3) {
        if (args[0] == QLatin1String("--scale")) {
            bool number = false;
            scale = args[1].toDouble(&number);
            if (!number || scale < 1.0 || scale > 4.0) {
                QTextStream(stderr) << usage;
                return 2;
            }
        } else if (args[0] == QLatin1String("--against")) {
            reference = args[1];
        } else {
            break;
        }
        args = args.mid(2);
    }
    const QString path = args.size() == 1 ? args[0] : QString();
    if (path == QLatin1String("--help") || path == QLatin1String("-h")) {
        QTextStream(stdout) << usage;
        return 0;
    }
    // Anything else that looks like an option is one we do not know, not a folder.
    if (path.isEmpty() || path.startsWith(u'-')) {
        QTextStream(stderr) << usage;
        return 2;
    }
    // The offscreen platform's own screen (800 x 600) is shorter than the window
    // opens on a desktop; give it a 1280 x 1024 one.
    QTemporaryFile screen_config;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && screen_config.open()) {
        screen_config.write(QStringLiteral(R"({"screens": [{"name": "desktop", "x": 0, "y": 0, )"
                                           R"("width": 1280, "height": 1024, "logicalDpi": 96, )"
                                           R"("dpr": %1}]})")
                                .arg(scale)
                                .toUtf8());
        screen_config.flush();
        qputenv("QT_QPA_PLATFORM",
                "offscreen:configfile=" + screen_config.fileName().toLocal8Bit());
    }
    QApplication app(argc, argv);
    // The style the program itself runs with.
    QApplication::setStyle(QStringLiteral("Fusion"));
    if (!QDir().mkpath(path)) {
        QTextStream(stderr) << "cannot create " << path << '\n';
        return 1;
    }
    Snapshots out{QDir(path)};
    bool ok = true;
    for (const auto& group : GROUPS) {
        ok &= group(out);
    }
    if (ok && !reference.isEmpty()) {
        ok = compare(QDir(path), QDir(reference), 16);
    }
    return ok ? 0 : 1;
}
