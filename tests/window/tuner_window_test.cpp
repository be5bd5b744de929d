// The tuner window in-process on the offscreen platform, without an audio
// server: layout, read-out, verdicts, string locks and the device list.
#include "audio/audio_error.h"
#include "audio/capture_session.h"
#include "audio/portaudio_session.h"
#include "pitch/tuning.h"
#include "widgets/meter_widget.h"
#include "widgets/palette.h"
#include "widgets/string_button.h"
#include "widgets/waveform_widget.h"
#include "window/device_list.h"
#include "window/fault_text.h"
#include "window/tuner_window.h"

#include <QAccessible>
#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScreen>
#include <QTextDocument>
#include <QTimer>
#include <QTimerEvent>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace tonkelo;

Q_DECLARE_METATYPE(tonkelo::DeviceScan)

namespace {

double freq_at_cents(double target, int cents) {
    return target * std::pow(2.0, cents / 1200.0);
}

bool sheet_has_color(const QWidget* w, const QColor& c) {
    return w->styleSheet().contains("color: " + c.name());
}

} // namespace

class TestTunerWindow : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void layout_sizes_and_texts();
    void opening_size_holds_the_layout();
    void window_lies_on_screen();
    void pieces_stay_apart();
    void shown_pixels_follow_resizes();
    void verdict_bands_data();
    void verdict_bands();
    void frequency_and_octave_texts();
    void automatic_target_checks_nearest_string();
    void locked_string_sets_target();
    void lock_rules_data();
    void lock_rules();
    void silence_keeps_live_waveform();
    void worker_failure_returns_to_start();
    void untrusted_error_text_is_plain();
    void every_fault_sentence_fits();
    void accessible_names_and_readings();
    void keyboard_focus_shows_a_ring();

    void device_entries_table_data();
    void device_entries_table();
    void device_names_cut_by_code_points();

private:
    QLabel* label(const char* name) { return _w->findChild<QLabel*>(name); }
    StringButton* button(int i) {
        return _w->findChild<StringButton*>(QStringLiteral("string_btn_%1").arg(i));
    }
    QList<bool> checked_states() {
        QList<bool> states;
        for (int i = 0; i < 6; ++i) {
            states.append(button(i)->isChecked());
        }
        return states;
    }

    std::unique_ptr<TunerWindow> _w;
};

void TestTunerWindow::init() {
    _w = std::make_unique<TunerWindow>();
    _w->show();
    QVERIFY(QTest::qWaitForWindowExposed(_w.get()));
}

void TestTunerWindow::cleanup() {
    _w.reset();
}

void TestTunerWindow::layout_sizes_and_texts() {
    QCOMPARE(_w->width(), 540);
    QCOMPARE(_w->minimumWidth(), 520);
    QCOMPARE(_w->windowTitle(), QStringLiteral("🎸 Tonkelo"));
    QCOMPARE(label("title")->text(), QStringLiteral("🎸  Tonkelo"));
    QCOMPARE(_w->findChild<QPushButton*>("start_btn")->text(),
             QStringLiteral("🎸  START — Włącz Gitarę"));
    QCOMPARE(_w->findChild<QPushButton*>("start_btn")->height(), 50);
    QCOMPARE(_w->findChild<QComboBox*>("device_combo")->width(), 200);
    QCOMPARE(label("note_lbl")->text(), QStringLiteral("—"));
    QCOMPARE(label("freq_lbl")->text(), QStringLiteral("— Hz"));
    QCOMPARE(label("cents_lbl")->text(), QStringLiteral("— ¢"));
    QCOMPARE(label("badge")->text(), QStringLiteral("CZEKA"));
    QCOMPARE(label("badge")->height(), 26);
    QCOMPARE(label("auto_lbl")->text(), QStringLiteral("● AUTO-DETECT"));
    QVERIFY(sheet_has_color(label("status_dot"), C_BORDER));

    // Buttons of strings 6 to 1 from the left, 8 px apart, packed at the left.
    for (int i = 0; i < 6; ++i) {
        QCOMPARE(button(i)->note_name, QString::fromUtf8(STANDARD_TUNING[i].note.data(), 1));
        QCOMPARE(button(i)->string_num, STANDARD_TUNING[i].string);
        if (i > 0) {
            QCOMPARE(button(i)->x() - button(i - 1)->x(), 56 + 8);
            QCOMPARE(button(i)->y(), button(0)->y());
        }
    }
    QCOMPARE(button(0)->x(), label("strings_lbl")->x());

    // The octave label exists, empty, above the frequency, both at one left edge.
    QLabel* octave = label("octave_lbl");
    QLabel* freq = label("freq_lbl");
    QVERIFY(octave->text().isEmpty());
    QVERIFY(octave->geometry().bottom() < freq->geometry().top());
    QCOMPARE(octave->x(), freq->x());
    QVERIFY(freq->x() > label("note_lbl")->geometry().right());
}

// Run on a screen tall enough for the whole layout (see CMakeLists.txt): the
// window keeps every size, margin and spacing it is designed with.
void TestTunerWindow::opening_size_holds_the_layout() {
    QVERIFY(!_w->compact());
    const int needed = _w->minimumSizeHint().height();
    QVERIFY(needed <= _w->screen()->availableGeometry().height());
    QCOMPARE(_w->height(), std::max(720, needed));
    QCOMPARE(_w->minimumHeight(), std::max(680, needed));
    auto* root = _w->centralWidget()->layout();
    QCOMPARE(root->contentsMargins(), QMargins(20, 20, 20, 20));
    QCOMPARE(root->spacing(), 14);
    auto* card_layout = _w->findChild<QFrame*>("card")->layout();
    QCOMPARE(card_layout->contentsMargins(), QMargins(24, 20, 24, 20));
    QCOMPARE(card_layout->spacing(), 12);
    QCOMPARE(label("note_lbl")->height(), label("note_lbl")->sizeHint().height());
}

// Run on every screen of the table in CMakeLists.txt.
void TestTunerWindow::window_lies_on_screen() {
    const QRect screen = _w->screen()->availableGeometry();
    const auto where = [&] {
        return qPrintable(QStringLiteral("window %1,%2 %3x%4 (least %5x%6) on a %7x%8 screen")
                              .arg(_w->frameGeometry().x())
                              .arg(_w->frameGeometry().y())
                              .arg(_w->frameGeometry().width())
                              .arg(_w->frameGeometry().height())
                              .arg(_w->minimumWidth())
                              .arg(_w->minimumHeight())
                              .arg(screen.width())
                              .arg(screen.height()));
    };
    QVERIFY2(screen.contains(_w->frameGeometry()), where());
    QVERIFY2(_w->minimumHeight() <= screen.height(), where());
    auto* start = _w->findChild<QPushButton*>("start_btn");
    QVERIFY(_w->rect().contains(start->geometry()));
}

// Run on every screen of the table: at the opening size and at the least the
// window may be made, no two pieces of the card overlap and none is cut.
void TestTunerWindow::pieces_stay_apart() {
    auto* card = _w->findChild<QFrame*>("card");
    auto* start = _w->findChild<QPushButton*>("start_btn");
    auto* meter = _w->findChild<MeterWidget*>("meter");
    QLabel* note = label("note_lbl");
    for (const QSize size : {_w->size(), _w->minimumSize()}) {
        _w->resize(size);
        QTRY_COMPARE(_w->size(), size);
        QCoreApplication::processEvents();
        const QString at = QStringLiteral(" at %1x%2").arg(size.width()).arg(size.height());

        const QList<QWidget*> parts = card->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        QVERIFY(parts.size() >= 17);
        QStringList faults;
        for (qsizetype i = 0; i < parts.size(); ++i) {
            if (!card->contentsRect().contains(parts[i]->geometry())) {
                faults << parts[i]->objectName() + QStringLiteral(" leaves the card");
            }
            for (qsizetype j = i + 1; j < parts.size(); ++j) {
                const QRect common = parts[i]->geometry() & parts[j]->geometry();
                if (!common.isEmpty()) {
                    faults << QStringLiteral("%1/%2: %3x%4")
                                  .arg(parts[i]->objectName(), parts[j]->objectName())
                                  .arg(common.width())
                                  .arg(common.height());
                }
            }
            // Every label shows its whole text; the note's capitals are all it shows.
            auto* text = qobject_cast<QLabel*>(parts[i]);
            const int least = text == note
                                  ? QFontMetrics(note->font()).capHeight() + 2 * note->frameWidth()
                              : text ? text->minimumSizeHint().height()
                                     : parts[i]->minimumHeight();
            if (parts[i]->height() < least) {
                faults << QStringLiteral("%1 cut to %2 px of %3")
                              .arg(parts[i]->objectName())
                              .arg(parts[i]->height())
                              .arg(least);
            }
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(", ") + at));

        // The meter keeps the size its scale and its five tick labels are drawn for.
        QVERIFY2(meter->width() >= meter->minimumWidth(), qPrintable(at));
        QVERIFY2(meter->height() >= meter->minimumHeight(), qPrintable(at));
        // Card and START stand apart, START wholly inside the window.
        QVERIFY2(!card->geometry().intersects(start->geometry()), qPrintable(at));
        QVERIFY2(_w->rect().contains(start->geometry()), qPrintable(at));

        // The note's glyphs keep clear of its box's border: none is cut.
        _w->_on_pitch(103.83, AudioBlock(2048, 0.0f)); // G#, far below A2: red
        QCOMPARE(note->text(), QStringLiteral("G#"));
        const QImage shown = note->grab().toImage().scaled(note->size());
        int top = -1;
        int bottom = -1;
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) {
                const QColor c = shown.pixelColor(x, y);
                if (c.red() > 160 && c.green() < 110) {
                    top = top < 0 ? y : top;
                    bottom = y;
                }
            }
        }
        QVERIFY2(top > note->frameWidth() && bottom < shown.height() - 1 - note->frameWidth(),
                 qPrintable(QStringLiteral("glyphs on rows %1 to %2 of %3")
                                .arg(top)
                                .arg(bottom)
                                .arg(shown.height()) +
                            at));
        _w->_reset_display();
    }
}

// What the window shows after each step of a resize sequence is what a window
// opened at that size shows: nothing on screen is left over from an earlier size.
void TestTunerWindow::shown_pixels_follow_resizes() {
    AudioBlock wave(2048);
    for (qsizetype i = 0; i < wave.size(); ++i) {
        wave[i] = static_cast<float>(0.5 * std::sin(0.02 * static_cast<double>(i)));
    }
    const auto tune = [&wave](TunerWindow& w) {
        w._on_pitch(freq_at_cents(110.0, -12), wave);
        // The needle comes to rest, so that its timer repaints the same pixels.
        auto* timer = w.findChild<MeterWidget*>("meter")->findChild<QTimer*>();
        for (int i = 0; i < 400; ++i) {
            QTimerEvent tick(timer->timerId());
            QCoreApplication::sendEvent(timer, &tick);
        }
    };
    // The new size and the repaint it asks for both come through the event queue.
    const auto shown = [](TunerWindow& w) {
        const auto grab = [&w] {
            return w.screen()->grabWindow(w.winId()).toImage().convertToFormat(
                QImage::Format_RGB32);
        };
        (void)QTest::qWaitFor([&] {
            QCoreApplication::processEvents();
            return grab().size() == w.size();
        });
        QCoreApplication::processEvents();
        return grab();
    };
    tune(*_w);
    // Qt rasterises a large glyph a shade differently the first time the process
    // draws it; let the window show the read-out once before the sequence.
    shown(*_w);
    const QList<QSize> sizes{QSize(700, 900), QSize(520, 850),  QSize(900, 1000),
                             QSize(540, 860), QSize(600, 1020), QSize(540, 844)};
    for (const QSize& size : sizes) {
        _w->resize(size);
        const QImage resized = shown(*_w);

        TunerWindow fresh;
        fresh.resize(size);
        fresh.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fresh));
        tune(fresh);
        const QImage opened = shown(fresh);

        QCOMPARE(resized.size(), size);
        QCOMPARE(opened.size(), size);
        int wrong = 0;
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x) {
                wrong += resized.pixel(x, y) != opened.pixel(x, y);
            }
        }
        QVERIFY2(wrong == 0, qPrintable(QStringLiteral("%1 wrong pixels at %2x%3")
                                            .arg(wrong)
                                            .arg(size.width())
                                            .arg(size.height())));
    }
}

void TestTunerWindow::verdict_bands_data() {
    QTest::addColumn<int>("cents");
    QTest::addColumn<QString>("cents_text");
    QTest::addColumn<QString>("badge");
    QTest::addColumn<QColor>("color");
    const QString in_tune = QStringLiteral("✓  NASTROJONA");
    QTest::newRow("0") << 0 << "+0 ¢" << in_tune << C_GREEN;
    QTest::newRow("+5") << 5 << "+5 ¢" << in_tune << C_GREEN;
    QTest::newRow("-5") << -5 << "-5 ¢" << in_tune << C_GREEN;
    QTest::newRow("+6") << 6 << "+6 ¢" << QStringLiteral("↓  ZA WYSOKO") << C_YELLOW;
    QTest::newRow("-6") << -6 << "-6 ¢" << QStringLiteral("↑  ZA NISKO") << C_YELLOW;
    QTest::newRow("+15") << 15 << "+15 ¢" << QStringLiteral("↓  ZA WYSOKO") << C_YELLOW;
    QTest::newRow("-15") << -15 << "-15 ¢" << QStringLiteral("↑  ZA NISKO") << C_YELLOW;
    QTest::newRow("+16") << 16 << "+16 ¢" << QStringLiteral("↓↓  ZA WYSOKO") << C_RED;
    QTest::newRow("-16") << -16 << "-16 ¢" << QStringLiteral("↑↑  ZA NISKO") << C_RED;
}

void TestTunerWindow::verdict_bands() {
    QFETCH(int, cents);
    QFETCH(QString, cents_text);
    QFETCH(QString, badge);
    QFETCH(QColor, color);
    // Against A2, which stays the nearest string over this whole range.
    _w->_on_pitch(freq_at_cents(110.0, cents), AudioBlock(2048, 0.0f));
    QCOMPARE(label("cents_lbl")->text(), cents_text);
    QCOMPARE(label("badge")->text(), badge);
    QVERIFY(sheet_has_color(label("note_lbl"), color));
    QVERIFY(sheet_has_color(label("cents_lbl"), color));
    QVERIFY(sheet_has_color(label("badge"), color));
    QVERIFY(label("note_lbl")->styleSheet().contains("font-size: 100px"));
    QCOMPARE(_w->findChild<MeterWidget*>("meter")->cents(), double(cents));
    QVERIFY(_w->findChild<MeterWidget*>("meter")->is_active());
}

void TestTunerWindow::frequency_and_octave_texts() {
    _w->_on_pitch(82.41, AudioBlock(2048, 0.0f));
    QCOMPARE(label("note_lbl")->text(), QStringLiteral("E"));
    QCOMPARE(label("freq_lbl")->text(), QStringLiteral("82.4 Hz"));
    QCOMPARE(label("octave_lbl")->text(), QStringLiteral("Oktawa 2"));
    _w->_on_pitch(1000.0, AudioBlock(2048, 0.0f));
    QCOMPARE(label("freq_lbl")->text(), QStringLiteral("1000.0 Hz"));
    QCOMPARE(label("octave_lbl")->text(), QStringLiteral("Oktawa 5"));
    QCOMPARE(label("cents_lbl")->text(), QStringLiteral("+1921 ¢"));

    _w->_reset_display();
    QCOMPARE(label("note_lbl")->text(), QStringLiteral("—"));
    QCOMPARE(label("freq_lbl")->text(), QStringLiteral("— Hz"));
    QVERIFY(label("octave_lbl")->text().isEmpty());
    QCOMPARE(label("badge")->text(), QStringLiteral("CZEKA"));
    QVERIFY(sheet_has_color(label("badge"), C_MUTED));
    QVERIFY(!_w->findChild<MeterWidget*>("meter")->is_active());
    for (float v : _w->findChild<WaveformWidget*>("waveform")->points()) {
        QCOMPARE(v, 0.0f);
    }
}

void TestTunerWindow::automatic_target_checks_nearest_string() {
    _w->_on_pitch(100.0, AudioBlock(2048, 0.0f));
    QCOMPARE(label("note_lbl")->text(), QStringLiteral("G"));
    QCOMPARE(label("cents_lbl")->text(), QStringLiteral("-165 ¢"));
    QCOMPARE(label("badge")->text(), QStringLiteral("↑↑  ZA NISKO"));
    QCOMPARE(checked_states(), (QList<bool>{false, true, false, false, false, false}));
    _w->_on_pitch(330.0, AudioBlock(2048, 0.0f));
    QCOMPARE(checked_states(), (QList<bool>{false, false, false, false, false, true}));
    _w->_on_silence(AudioBlock(2048, 0.0f));
    QCOMPARE(checked_states(), QList<bool>(6, false));
}

void TestTunerWindow::locked_string_sets_target() {
    QTest::mouseClick(button(0), Qt::LeftButton);
    QCOMPARE(_w->locked_string(), 0);
    QCOMPARE(label("auto_lbl")->text(), QStringLiteral("🔒 ZABLOKOWANO: Struna 6 (E2)"));
    QVERIFY(sheet_has_color(label("auto_lbl"), C_YELLOW));

    _w->_on_pitch(110.0, AudioBlock(2048, 0.0f));
    QCOMPARE(label("note_lbl")->text(), QStringLiteral("A"));
    QCOMPARE(label("cents_lbl")->text(), QStringLiteral("+500 ¢"));
    QCOMPARE(label("badge")->text(), QStringLiteral("↓↓  ZA WYSOKO"));
    QCOMPARE(checked_states(), (QList<bool>{true, false, false, false, false, false}));
    // The meter bounds what it draws.
    QCOMPARE(_w->findChild<MeterWidget*>("meter")->cents(), 55.0);

    // Silence and stop leave a lock's buttons alone.
    _w->_on_silence(AudioBlock(16, 0.0f));
    _w->_reset_display();
    QCOMPARE(checked_states(), (QList<bool>{true, false, false, false, false, false}));
    QCOMPARE(label("auto_lbl")->text(), QStringLiteral("🔒 ZABLOKOWANO: Struna 6 (E2)"));

    QTest::mouseClick(button(0), Qt::LeftButton);
    QCOMPARE(_w->locked_string(), -1);
    QCOMPARE(label("auto_lbl")->text(), QStringLiteral("● AUTO-DETECT"));
    QVERIFY(sheet_has_color(label("auto_lbl"), C_GREEN));
    QCOMPARE(checked_states(), QList<bool>(6, false));
}

void TestTunerWindow::lock_rules_data() {
    // Before: which string is locked, and which button the automatic highlight
    // checked (-1 for none). Click: a button. After: lock and checked states.
    QTest::addColumn<int>("locked_before");
    QTest::addColumn<int>("highlight_before");
    QTest::addColumn<int>("click");
    QTest::addColumn<int>("locked_after");
    QTest::addColumn<QList<bool>>("checked_after");
    using L = QList<bool>;
    QTest::newRow("lock from none") << -1 << -1 << 2 << 2 << L{0, 0, 1, 0, 0, 0};
    QTest::newRow("release") << 2 << -1 << 2 << -1 << L{0, 0, 0, 0, 0, 0};
    QTest::newRow("move lock") << 2 << -1 << 4 << 4 << L{0, 0, 0, 0, 1, 0};
    // The highlighted button stays checked beside the new lock.
    QTest::newRow("lock beside highlight") << -1 << 1 << 3 << 3 << L{0, 1, 0, 1, 0, 0};
    QTest::newRow("lock the highlighted") << -1 << 1 << 1 << 1 << L{0, 1, 0, 0, 0, 0};
}

void TestTunerWindow::lock_rules() {
    QFETCH(int, locked_before);
    QFETCH(int, highlight_before);
    QFETCH(int, click);
    QFETCH(int, locked_after);
    QFETCH(QList<bool>, checked_after);
    if (highlight_before >= 0) {
        _w->_on_pitch(STANDARD_TUNING[highlight_before].freq, AudioBlock(2048, 0.0f));
    }
    if (locked_before >= 0) {
        QTest::mouseClick(button(locked_before), Qt::LeftButton);
    }
    QTest::mouseClick(button(click), Qt::LeftButton);
    QCOMPARE(_w->locked_string(), locked_after);
    QCOMPARE(checked_states(), checked_after);
}

void TestTunerWindow::silence_keeps_live_waveform() {
    _w->_on_pitch(110.0, AudioBlock(2048, 0.0f));
    AudioBlock quiet(2048);
    for (int i = 0; i < quiet.size(); ++i) {
        quiet[i] = 0.005f * std::sin(i * 0.05f);
    }
    _w->_on_silence(quiet);
    QCOMPARE(label("note_lbl")->text(), QStringLiteral("—"));
    QCOMPARE(label("badge")->text(), QStringLiteral("CZEKA"));
    const QList<float>& shown = _w->findChild<WaveformWidget*>("waveform")->points();
    QCOMPARE(shown.size(), qsizetype(512));
    QCOMPARE(shown[1], quiet[4]);
}

void TestTunerWindow::worker_failure_returns_to_start() {
    PortAudioSession pa;
    auto* combo = _w->findChild<QComboBox*>("device_combo");
    combo->addItem("missing", 9999);
    combo->setCurrentIndex(combo->count() - 1);
    auto* start = _w->findChild<QPushButton*>("start_btn");

    QTest::mouseClick(start, Qt::LeftButton);
    QVERIFY(_w->capture()->is_capturing());
    // A device missing at START is no interrupted recording.
    QTRY_COMPARE_WITH_TIMEOUT(label("status_lbl")->text(),
                              "❌ Błąd audio: " + fault_sentence(AudioFault::no_input), 3000);
    QVERIFY(label("status_lbl")->toolTip().contains(QStringLiteral("Invalid device")));
    QCOMPARE(start->text(), QStringLiteral("🎸  START — Włącz Gitarę"));
    QVERIFY(sheet_has_color(label("status_dot"), C_BORDER));
    QVERIFY(!_w->capture()->is_capturing());

    // The next press tries again.
    QTest::mouseClick(start, Qt::LeftButton);
    QCOMPARE(start->text(), QStringLiteral("⏹  STOP — Wyłącz Gitarę"));
    QTRY_COMPARE_WITH_TIMEOUT(start->text(), QStringLiteral("🎸  START — Włącz Gitarę"), 3000);
}

void TestTunerWindow::untrusted_error_text_is_plain() {
    QCOMPARE(label("status_lbl")->textFormat(), Qt::PlainText);
    // The tool tip shows the audio library's words as they are, not as markup.
    emit _w->capture()->failed(AudioFault::other, QStringLiteral("<b>card</b> & co"));
    QTextDocument tip;
    tip.setHtml(label("status_lbl")->toolTip());
    QVERIFY2(tip.toPlainText().endsWith(QStringLiteral("(<b>card</b> & co)")),
             qPrintable(tip.toPlainText()));
}

// Whatever went wrong, the status line shows the whole sentence, with what
// to do, at the window's opening width and at its least; the tool tip and the
// accessible description add the audio library's own words.
void TestTunerWindow::every_fault_sentence_fits() {
    QLabel* status = label("status_lbl");
    const QList<AudioFault> faults{AudioFault::no_input,    AudioFault::device_busy,
                                   AudioFault::bad_format,  AudioFault::server_silent,
                                   AudioFault::server_lost, AudioFault::interrupted,
                                   AudioFault::runaway,     AudioFault::other};
    const QString detail = QStringLiteral("Unanticipated host error: snd_pcm_open -19");
    for (const int width : {540, _w->minimumWidth()}) {
        _w->resize(width, _w->height());
        QTRY_COMPARE(_w->width(), width);
        for (const AudioFault fault : faults) {
            emit _w->capture()->failed(fault, detail);
            QCoreApplication::processEvents();
            const QString text = status->text();
            QCOMPARE(text, "❌ Błąd audio: " + fault_sentence(fault));
            const int needed = QFontMetrics(status->font()).horizontalAdvance(text);
            QVERIFY2(needed <= status->contentsRect().width(),
                     qPrintable(QStringLiteral("%1 px of %2 at width %3: %4")
                                    .arg(needed)
                                    .arg(status->contentsRect().width())
                                    .arg(width)
                                    .arg(text)));
            QVERIFY(status->toolTip().contains(detail));
            QCOMPARE(QAccessible::queryAccessibleInterface(status)->text(QAccessible::Description),
                     "❌ Błąd audio: " + fault_text(fault, detail));
        }
    }
    // Other states have no tool tip left over from an error.
    const PortAudioSession pa;
    QTest::mouseClick(_w->findChild<QPushButton*>("start_btn"), Qt::LeftButton);
    QVERIFY(status->toolTip().isEmpty());
    _w->capture()->stop();
}

void TestTunerWindow::accessible_names_and_readings() {
    const auto said = [](QObject* widget, QAccessible::Text part) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
        return face ? face->text(part) : QStringLiteral("(none)");
    };
    using QAccessible::Description;
    using QAccessible::Name;
    const QStringList strings{"Struna 6, E", "Struna 5, A", "Struna 4, D",
                              "Struna 3, G", "Struna 2, B", "Struna 1, e"};
    for (int i = 0; i < 6; ++i) {
        QCOMPARE(said(button(i), Name), strings[i]);
        QVERIFY(!said(button(i), Description).isEmpty());
    }
    auto* start = _w->findChild<QPushButton*>("start_btn");
    QCOMPARE(said(start, Name), QStringLiteral("🎸  START — Włącz Gitarę"));
    QVERIFY(!said(start, Description).isEmpty());
    auto* combo = _w->findChild<QComboBox*>("device_combo");
    // On Linux Qt names a combo box by its current entry, elsewhere by its name.
    QCOMPARE(combo->accessibleName(), QStringLiteral("Wejście audio"));
    QVERIFY(!said(combo, Name).isEmpty());
    QVERIFY(said(combo, Description).startsWith(QStringLiteral("Wejście audio")));

    auto* meter = _w->findChild<MeterWidget*>("meter");
    QCOMPARE(said(meter, Name), QStringLiteral("Miernik stroju"));
    QCOMPARE(said(meter, Description), QStringLiteral("Czeka na dźwięk"));
    QCOMPARE(said(label("note_lbl"), Name), QStringLiteral("Nuta"));
    QCOMPARE(said(label("note_lbl"), Description), QStringLiteral("—"));

    // The meter's reading follows each result, in Polish counts of cents.
    const QList<std::pair<int, QString>> readings{
        {-12, "-12 centów, za nisko"}, {1, "+1 cent, nastrojona"},    {-3, "-3 centy, nastrojona"},
        {0, "+0 centów, nastrojona"},  {13, "+13 centów, za wysoko"}, {22, "+22 centy, za wysoko"},
    };
    for (const auto& [cents, words] : readings) {
        _w->_on_pitch(freq_at_cents(110.0, cents), AudioBlock(2048, 0.0f));
        QCOMPARE(said(meter, Description), words);
    }
    QCOMPARE(said(label("note_lbl"), Name), QStringLiteral("Nuta"));
    QCOMPARE(said(label("note_lbl"), Description), QStringLiteral("A"));
    QCOMPARE(said(label("freq_lbl"), Name), QStringLiteral("Częstotliwość"));
    QCOMPARE(said(label("freq_lbl"), Description), label("freq_lbl")->text());
    QCOMPARE(said(label("octave_lbl"), Name), QStringLiteral("Oktawa"));
    QCOMPARE(said(label("octave_lbl"), Description), QStringLiteral("Oktawa 2"));
    QCOMPARE(said(label("cents_lbl"), Name), QStringLiteral("Odchylenie"));
    QCOMPARE(said(label("cents_lbl"), Description), QStringLiteral("+22 ¢"));
    QCOMPARE(said(label("badge"), Name), QStringLiteral("Ocena stroju"));
    QCOMPARE(said(label("badge"), Description), QStringLiteral("↓↓  ZA WYSOKO"));
    QVERIFY(QAccessible::queryAccessibleInterface(button(1))->state().checked);
    QVERIFY(!QAccessible::queryAccessibleInterface(button(0))->state().checked);

    _w->_reset_display();
    QCOMPARE(said(meter, Description), QStringLiteral("Czeka na dźwięk"));
    QCOMPARE(said(label("badge"), Description), QStringLiteral("CZEKA"));
}

// Tab shows where the keyboard focus is on the device list and START; a click
// shows no ring, and the string buttons keep theirs unpainted.
void TestTunerWindow::keyboard_focus_shows_a_ring() {
    _w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(_w.get()));
    auto* start = _w->findChild<QPushButton*>("start_btn");
    auto* combo = _w->findChild<QComboBox*>("device_combo");
    const auto look = [](QWidget* widget) {
        QCoreApplication::processEvents();
        return widget->grab().toImage();
    };
    button(0)->setFocus(Qt::MouseFocusReason);
    const QImage start_plain = look(start);
    const QImage combo_plain = look(combo);
    const QImage button_plain = look(button(1));

    start->setFocus(Qt::TabFocusReason);
    QVERIFY(start->hasFocus());
    QVERIFY(look(start) != start_plain);
    combo->setFocus(Qt::BacktabFocusReason);
    QVERIFY(look(combo) != combo_plain);
    QCOMPARE(look(start), start_plain);

    start->setFocus(Qt::MouseFocusReason);
    QCOMPARE(look(start), start_plain);
    QCOMPARE(look(combo), combo_plain);

    button(1)->setFocus(Qt::TabFocusReason);
    QVERIFY(button(1)->hasFocus());
    QCOMPARE(look(button(1)), button_plain);
}

void TestTunerWindow::device_entries_table_data() {
    QTest::addColumn<DeviceScan>("scan");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QVariantList>("data");
    QTest::addColumn<int>("current");
    const QString def = DEFAULT_INPUT_TEXT;
    const QString g = GUITAR_PREFIX;
    const QString o = OTHER_PREFIX;

    QTest::newRow("query fails at once")
        << DeviceScan{{}, false} << QStringList{def} << QVariantList{QVariant()} << 0;
    QTest::newRow("nothing records") << DeviceScan{{{0, "HDMI out", 0}, {1, "Speakers", 0}}, true}
                                     << QStringList{def} << QVariantList{QVariant()} << 0;
    QTest::newRow("skipped device keeps indices")
        << DeviceScan{{{0, "Mic", 1}, {1, "HDMI", 0}, {2, "Webcam", 2}}, true}
        << QStringList{def, o + "Mic", o + "Webcam"} << QVariantList{QVariant(), 0, 2} << 0;
    QTest::newRow("case-insensitive keyword")
        << DeviceScan{{{0, "Mic", 1}, {1, "Front LINE IN", 2}}, true}
        << QStringList{def, o + "Mic", g + "Front LINE IN"} << QVariantList{QVariant(), 0, 1} << 2;
    QTest::newRow("keyword with a space")
        << DeviceScan{{{3, "Mikrofon (USB Audio Device)", 1}}, true}
        << QStringList{def, g + "Mikrofon (USB Audio Device)"} << QVariantList{QVariant(), 3} << 1;
    QTest::newRow("first of several marked")
        << DeviceScan{{{0, "Scarlett 2i2", 2}, {1, "Katana", 2}}, true}
        << QStringList{def, g + "Scarlett 2i2", g + "Katana"} << QVariantList{QVariant(), 0, 1}
        << 1;
    QTest::newRow("keyword past the cut")
        << DeviceScan{{{0, "An unusually long device name here: Guitar In", 1}}, true}
        << QStringList{def, g + "An unusually long device name here:"}
        << QVariantList{QVariant(), 0} << 1;
    QTest::newRow("failure part-way keeps entries, no preselection")
        << DeviceScan{{{0, "Mic", 1}, {1, "Guitar", 1}}, false}
        << QStringList{def, o + "Mic", g + "Guitar"} << QVariantList{QVariant(), 0, 1} << 0;
    QTest::newRow("bad bytes keep the device")
        << DeviceScan{{{5, QString::fromUtf8("Line \xff\xfe"), 1}}, true}
        << QStringList{def, g + QString::fromUtf8("Line \xff\xfe")} << QVariantList{QVariant(), 5}
        << 1;
}

void TestTunerWindow::device_entries_table() {
    QFETCH(DeviceScan, scan);
    QFETCH(QStringList, texts);
    QFETCH(QVariantList, data);
    QFETCH(int, current);
    const TunerWindow window(scan);
    const auto* combo = window.findChild<QComboBox*>("device_combo");
    QStringList got_texts;
    for (int i = 0; i < combo->count(); ++i) {
        got_texts.append(combo->itemText(i));
    }
    QCOMPARE(got_texts, texts);
    for (int i = 0; i < data.size(); ++i) {
        QCOMPARE(combo->itemData(i).isValid(), data[i].isValid());
        if (data[i].isValid()) {
            QCOMPARE(combo->itemData(i).toInt(), data[i].toInt());
        }
    }
    QCOMPARE(combo->currentIndex(), current);
}

void TestTunerWindow::device_names_cut_by_code_points() {
    const QString exactly35 = QString(35, 'x');
    QCOMPARE(cut_code_points(exactly35, 35), exactly35);
    QCOMPARE(cut_code_points(exactly35 + "y", 35), exactly35);
    // 34 letters and a character outside the BMP: 35 code points, 36 UTF-16 units.
    const QString astral = QString(34, 'a') + QStringLiteral("🎸");
    QCOMPARE(cut_code_points(astral, 35), astral);
    QCOMPARE(cut_code_points(astral + "tail", 35), astral);
    const QString cut = cut_code_points(QString(33, 'a') + QStringLiteral("🎸🎸🎸"), 35);
    QCOMPARE(cut, QString(33, 'a') + QStringLiteral("🎸🎸"));
    QVERIFY(!cut.back().isHighSurrogate());
}

QTEST_MAIN(TestTunerWindow)
#include "tuner_window_test.moc"
