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
#include "window/readout_text.h"
#include "window/tuner_window.h"
#include "window/window_sheets.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QTextDocument>
#include <QTimer>
#include <QTimerEvent>
#include <QtTest>

#include <portaudio.h>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace tonkelo;

// Drives a real tuner window without sound: tests hand it pitches and silence directly, or emit
// the capture session's failed signal, and then read labels, buttons, meter and waveform back by
// object name. Only a few tests press START, and those expect a failure or stop at once. Each test
// gets a fresh window from init, held in _w and destroyed by cleanup. The rest compares rendered
// pixels, accessibility events and the entries made from hand-written device scans. The
// declaration here lets such a scan travel through a test table's column.
Q_DECLARE_METATYPE(tonkelo::DeviceScan)

namespace {

// Inverse of the cents reading: 1200 cents double the frequency, so a test can name the deviation
// it wants. For 110 Hz and -12 cents this gives about 109.24 Hz, and 0 cents gives back the target
// itself.
double freq_at_cents(double target, int cents) {
    return target * std::pow(2.0, cents / 1200.0);
}

// Searches the sheet as text, so it relies on the sheet spelling a colour as QColor::name does, a
// lower-case hex value, after exactly one space.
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
    void no_server_names_the_server();
    void untrusted_error_text_is_plain();
    void every_fault_sentence_fits();
    void accessible_names_and_readings();
    void reading_in_words_data();
    void reading_in_words();
    void reading_is_told_on_change_at_most_once_a_second();
    void focus_on_the_meter_reads_it_now();
    void keyboard_focus_shows_a_ring();
    void ctrl_q_closes_the_window();
    void note_ink_stays_in_its_box();

    void device_entries_table_data();
    void device_entries_table();
    void device_names_cut_by_code_points();

private:
    QLabel* label(const char* name) { return _w->findChild<QLabel*>(name); }
    // The window shows what its capture session reports.
    CaptureSession* capture() { return _w->findChild<CaptureSession*>("capture"); }
    // Gives one result straight to the window on the test's own thread, with no capture running.
    // The labels can therefore be read on the next line. Tests that don't care about the waveform
    // get 2048 zeros.
    void play(double freq, const AudioBlock& wave = AudioBlock(2048, 0.0f)) {
        _w->show_pitch(freq, wave);
    }
    // The locked string as the lock label tells it, -1 for none.
    int locked() {
        // Works in indices of STANDARD_TUNING, not string numbers: index 0 is string 6 and index 5
        // is string 1. The state is read from the visible label, so a lock that the window holds
        // but does not show counts as none.
        for (int i = 0; i < 6; ++i) {
            if (label("auto_lbl")->text() == text::lock_text(i)) {
                return i;
            }
        }
        return -1;
    }
    StringButton* button(int i) {
        return _w->findChild<StringButton*>(QStringLiteral("string_btn_%1").arg(i));
    }
    QList<bool> checked_states() {
        // The list runs from the leftmost button to the right, in the same index order as button()
        // and locked(), so the first entry belongs to string 6.
        QList<bool> states;
        for (int i = 0; i < 6; ++i) {
            states.append(button(i)->isChecked());
        }
        return states;
    }

    std::unique_ptr<TunerWindow> _w;
};

// Runs before every test function and before every row of a data table. Geometry, focus and grabs
// mean little until the window is exposed; if that fails here, Qt Test does not run the test
// function.
void TestTunerWindow::init() {
    _w = std::make_unique<TunerWindow>();
    _w->show();
    QVERIFY(QTest::qWaitForWindowExposed(_w.get()));
}

void TestTunerWindow::cleanup() {
    // Destroying the window after each test or row keeps a lock, a highlight or an old reading
    // from reaching the next one.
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
        // Takes one byte of the table's note, which is enough because a string's note starts with
        // an ASCII letter.
        QCOMPARE(button(i)->note_name, QString::fromUtf8(STANDARD_TUNING[i].note.data(), 1));
        QCOMPARE(button(i)->string_num, STANDARD_TUNING[i].string);
        if (i > 0) {
            // The distance is taken between left edges, so it is one button's width of 56 plus the
            // gap of 8: each button starts 64 px after the one before it.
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
    const int needed = _w->minimumSizeHint().height();
    QVERIFY(needed <= _w->screen()->availableGeometry().height());
    // The designed heights are floors that a tall layout pushes up. If the layout needs 844 px,
    // the window opens at 844 and cannot be made lower; if it needed 700, it would open at 720 and
    // could shrink to 700.
    QCOMPARE(_w->height(), std::max(720, needed));
    QCOMPARE(_w->minimumHeight(), std::max(680, needed));
    auto* root = _w->centralWidget()->layout();
    QCOMPARE(root->contentsMargins(), QMargins(20, 20, 20, 20));
    QCOMPARE(root->spacing(), 14);
    auto* card_layout = _w->findChild<QFrame*>("card")->layout();
    QCOMPARE(card_layout->contentsMargins(), QMargins(24, 20, 24, 20));
    QCOMPARE(card_layout->spacing(), 12);
    // With enough room the note's box gets its full preferred height, so none of the space was
    // taken from it to fit the window.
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
    // frameGeometry includes the title bar and borders where the platform draws them, and
    // availableGeometry leaves out panels and docks, so the whole frame has to fit into the space
    // that is really free.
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
    // Both sizes are read when the list is built, before the first resize, so the first pass
    // really uses the opening size.
    for (const QSize size : {_w->size(), _w->minimumSize()}) {
        _w->resize(size);
        // A platform may apply a resize later, through the event queue, so the size is awaited.
        // The events processed after it let the layout place the children before their geometry is
        // read.
        QTRY_COMPARE(_w->size(), size);
        QCoreApplication::processEvents();
        const QString at = QStringLiteral(" at %1x%2").arg(size.width()).arg(size.height());

        // Only direct children are taken, since a widget nested in another would overlap its
        // parent by design. The count below keeps the checks from passing on a card where hardly
        // any piece was found.
        const QList<QWidget*> parts = card->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        QVERIFY(parts.size() >= 17);
        QStringList faults;
        for (qsizetype i = 0; i < parts.size(); ++i) {
            if (!card->contentsRect().contains(parts[i]->geometry())) {
                faults << parts[i]->objectName() + QStringLiteral(" leaves the card");
            }
            // Starting at i + 1 meets each pair once and never compares a piece with itself: 17
            // pieces make 136 pairs. Faults are collected instead of failing at the first, so one
            // run names all that collide at this size.
            for (qsizetype j = i + 1; j < parts.size(); ++j) {
                // The intersection is empty when two pieces merely touch edge to edge, so only
                // shared pixels are reported.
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
            // Three different floors: the note's box needs the height of a capital plus its border
            // above and below, any other label its minimum size hint, and a piece that is no label
            // its own minimum height. With capitals of 72 px and a border of 2 px, the note's box
            // would need 76 px.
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
        play(103.83); // G#, far below A2: red
        QCOMPARE(note->text(), QStringLiteral("G#"));
        // On a scaled screen the grab has more pixels than the label has units. Scaling it back
        // makes one image row equal one unit of the label, so rows can be compared with
        // frameWidth.
        const QImage shown = note->grab().toImage().scaled(note->size());
        // If no red pixel is found, top stays -1 and the check after the loop fails, so a box
        // without any visible note does not pass.
        int top = -1;
        int bottom = -1;
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) {
                const QColor c = shown.pixelColor(x, y);
                // Picks the clearly red pixels of the glyph and leaves out its faint smoothed
                // edges. It works only with a red verdict, which is why a pitch about 100 cents
                // below A2 is played.
                if (c.red() > 160 && c.green() < 110) {
                    top = top < 0 ? y : top;
                    bottom = y;
                }
            }
        }
        // Asks for at least one free row between glyph and border. In a box of 100 rows with a 2
        // px border, the red rows must lie between 3 and 96.
        QVERIFY2(top > note->frameWidth() && bottom < shown.height() - 1 - note->frameWidth(),
                 qPrintable(QStringLiteral("glyphs on rows %1 to %2 of %3")
                                .arg(top)
                                .arg(bottom)
                                .arg(shown.height()) +
                            at));
        // Puts the read-out back to its waiting look, so that the next size is measured in the
        // same state as the first.
        _w->show_silence(AudioBlock(16, 0.0f));
    }
}

// What the window shows after each step of a resize sequence is what a window
// opened at that size shows: nothing on screen is left over from an earlier size.
void TestTunerWindow::shown_pixels_follow_resizes() {
    // A fixed sine of about six and a half periods, so the resized window and the fresh one are
    // asked to draw exactly the same line.
    AudioBlock wave(2048);
    for (qsizetype i = 0; i < wave.size(); ++i) {
        wave[i] = static_cast<float>(0.5 * std::sin(0.02 * static_cast<double>(i)));
    }
    const auto tune = [&wave](TunerWindow& w) {
        w.show_pitch(freq_at_cents(110.0, -12), wave);
        // The needle comes to rest, so that its timer repaints the same pixels.
        auto* timer = w.findChild<MeterWidget*>("meter")->findChild<QTimer*>();
        // The ticks are sent straight to the meter's timer, so the needle takes up to 400 steps
        // without the test waiting for as many real intervals. Both windows go through the same
        // number.
        for (int i = 0; i < 400; ++i) {
            QTimerEvent tick(timer->timerId());
            QCoreApplication::sendEvent(timer, &tick);
        }
    };
    // The new size and the repaint it asks for both come through the event queue.
    const auto shown = [](TunerWindow& w) {
        // Reads the pixels from the screen. QWidget::grab would render the window anew and so
        // could not show anything left over from an earlier size.
        const auto grab = [&w] {
            return w.screen()->grabWindow(w.winId()).toImage().convertToFormat(
                QImage::Format_RGB32);
        };
        (void)QTest::qWaitFor([&] {
            // Turns the event loop until the screen picture has the window's size. A timeout is
            // ignored here because the caller compares the sizes itself and then fails with both
            // values.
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
    // Neighbouring sizes go up and down in both directions, for example 700x900 to 520x850 to
    // 900x1000, so a leftover from a larger size and an unpainted strip after growing would both
    // appear.
    const QList<QSize> sizes{QSize(700, 900), QSize(520, 850),  QSize(900, 1000),
                             QSize(540, 860), QSize(600, 1020), QSize(540, 844)};
    for (const QSize& size : sizes) {
        _w->resize(size);
        const QImage resized = shown(*_w);

        // Resized before it is first shown, so this window has never drawn itself at another size
        // and can serve as the reference. It lives for one pass only.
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
                // Adds one for each differing pixel. There is no tolerance: the comparison relies
                // on both windows having the same read-out, waveform and resting needle.
                wrong += resized.pixel(x, y) != opened.pixel(x, y);
            }
        }
        QVERIFY2(wrong == 0, qPrintable(QStringLiteral("%1 wrong pixels at %2x%3")
                                            .arg(wrong)
                                            .arg(size.width())
                                            .arg(size.height())));
    }
}

// The rows sit on both sides of each border: up to 5 cents either way is in tune, 6 to 15 is
// yellow with one arrow, and from 16 on it is red with two. The arrow gives the direction to tune,
// so a sharp string points down. Zero is written with a plus sign.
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
    play(freq_at_cents(110.0, cents));
    QCOMPARE(label("cents_lbl")->text(), cents_text);
    QCOMPARE(label("badge")->text(), badge);
    QVERIFY(sheet_has_color(label("note_lbl"), color));
    QVERIFY(sheet_has_color(label("cents_lbl"), color));
    QVERIFY(sheet_has_color(label("badge"), color));
    // Setting a style sheet replaces the old one entirely, so a sheet that carries a new verdict
    // colour must carry the note's font size too, or the note would fall back to another size.
    QVERIFY(label("note_lbl")->styleSheet().contains("font-size: 100px"));
    // No event is processed between the result and this check, so cents() has to hold the new
    // reading at once, before any timer tick can move the needle.
    QCOMPARE(_w->findChild<MeterWidget*>("meter")->cents(), double(cents));
    QVERIFY(_w->findChild<MeterWidget*>("meter")->is_active());
}

void TestTunerWindow::frequency_and_octave_texts() {
    play(82.41);
    QCOMPARE(label("note_lbl")->text(), QStringLiteral("E"));
    QCOMPARE(label("freq_lbl")->text(), QStringLiteral("82.4 Hz"));
    QCOMPARE(label("octave_lbl")->text(), QStringLiteral("Oktawa 2"));
    // 1000 Hz is far above every string but is still measured against the nearest one, the high E
    // at 329.63 Hz: 1200 * log2(1000 / 329.63) is about 1921. The text shows the full deviation,
    // without a limit.
    play(1000.0);
    QCOMPARE(label("freq_lbl")->text(), QStringLiteral("1000.0 Hz"));
    QCOMPARE(label("octave_lbl")->text(), QStringLiteral("Oktawa 5"));
    QCOMPARE(label("cents_lbl")->text(), QStringLiteral("+1921 ¢"));

    // A capture that ends resets the read-out and flattens the line.
    emit capture()->failed(AudioFault::other, QString());
    QCOMPARE(label("note_lbl")->text(), QStringLiteral("—"));
    QCOMPARE(label("freq_lbl")->text(), QStringLiteral("— Hz"));
    QVERIFY(label("octave_lbl")->text().isEmpty());
    QCOMPARE(label("badge")->text(), QStringLiteral("CZEKA"));
    // After a failure the badge leaves its verdict colour for the muted one, so its waiting text
    // cannot be taken for a judgement on the last note.
    QVERIFY(sheet_has_color(label("badge"), C_MUTED));
    QVERIFY(!_w->findChild<MeterWidget*>("meter")->is_active());
    for (float v : _w->findChild<WaveformWidget*>("waveform")->points()) {
        QCOMPARE(v, 0.0f);
    }
}

void TestTunerWindow::automatic_target_checks_nearest_string() {
    // Note and target are separate things. 100 Hz lies closest to the note G, but the nearest
    // string is A2, about 165 cents above it, against some 335 cents down to E2. So the label says
    // G while the cents and the checked button refer to A.
    play(100.0);
    QCOMPARE(label("note_lbl")->text(), QStringLiteral("G"));
    QCOMPARE(label("cents_lbl")->text(), QStringLiteral("-165 ¢"));
    QCOMPARE(label("badge")->text(), QStringLiteral("↑↑  ZA NISKO"));
    QCOMPARE(checked_states(), (QList<bool>{false, true, false, false, false, false}));
    // About 2 cents above the high E, so the highlight has to move from button 1 to button 5 and
    // leave nothing checked behind it.
    play(330.0);
    QCOMPARE(checked_states(), (QList<bool>{false, false, false, false, false, true}));
    _w->show_silence(AudioBlock(2048, 0.0f));
    // Without a lock, the checked button is only a highlight for the current pitch, so silence
    // takes it away.
    QCOMPARE(checked_states(), QList<bool>(6, false));
}

void TestTunerWindow::locked_string_sets_target() {
    QTest::mouseClick(button(0), Qt::LeftButton);
    QCOMPARE(locked(), 0);
    QCOMPARE(label("auto_lbl")->text(), QStringLiteral("🔒 ZABLOKOWANO: Struna 6 (E2)"));
    QVERIFY(sheet_has_color(label("auto_lbl"), C_YELLOW));

    // Exactly the A string's pitch, but the lock decides the target: 110 Hz is about 500 cents
    // above E2 at 82.41 Hz. Button 1 must stay unchecked although its string is the nearest.
    play(110.0);
    QCOMPARE(label("note_lbl")->text(), QStringLiteral("A"));
    QCOMPARE(label("cents_lbl")->text(), QStringLiteral("+500 ¢"));
    QCOMPARE(label("badge")->text(), QStringLiteral("↓↓  ZA WYSOKO"));
    QCOMPARE(checked_states(), (QList<bool>{true, false, false, false, false, false}));
    // The meter bounds what it draws.
    QCOMPARE(_w->findChild<MeterWidget*>("meter")->cents(), 55.0);

    // Silence and stop leave a lock's buttons alone.
    _w->show_silence(AudioBlock(16, 0.0f));
    // The signal is emitted by the test itself, so the window goes through the same reset as after
    // a real failure while no capture was ever started.
    emit capture()->failed(AudioFault::other, QString());
    QCOMPARE(checked_states(), (QList<bool>{true, false, false, false, false, false}));
    QCOMPARE(label("auto_lbl")->text(), QStringLiteral("🔒 ZABLOKOWANO: Struna 6 (E2)"));

    // A second click on the locked string is the way to release it. The window then returns to
    // choosing the target by itself, with no button checked.
    QTest::mouseClick(button(0), Qt::LeftButton);
    QCOMPARE(locked(), -1);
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
    // The checked states are written as 0 and 1 in button order. Locking string index 2 with
    // nothing highlighted checks that button alone.
    QTest::newRow("lock from none") << -1 << -1 << 2 << 2 << L{0, 0, 1, 0, 0, 0};
    QTest::newRow("release") << 2 << -1 << 2 << -1 << L{0, 0, 0, 0, 0, 0};
    // Clicking another string moves the lock in one step: button 2 is unchecked by the window and
    // need not be released first.
    QTest::newRow("move lock") << 2 << -1 << 4 << 4 << L{0, 0, 0, 0, 1, 0};
    // The highlighted button stays checked beside the new lock.
    QTest::newRow("lock beside highlight") << -1 << 1 << 3 << 3 << L{0, 1, 0, 1, 0, 0};
    // A click flips a checkable button, so the highlighted one would be switched off by the very
    // click that locks it. The row demands that it ends both locked and checked.
    QTest::newRow("lock the highlighted") << -1 << 1 << 1 << 1 << L{0, 1, 0, 0, 0, 0};
}

void TestTunerWindow::lock_rules() {
    QFETCH(int, locked_before);
    QFETCH(int, highlight_before);
    QFETCH(int, click);
    QFETCH(int, locked_after);
    QFETCH(QList<bool>, checked_after);
    // The highlight has to come first, because with a string locked a pitch no longer moves the
    // checked button. No row of the table asks for both a lock and a highlight. Playing the
    // string's own frequency makes it the nearest.
    if (highlight_before >= 0) {
        play(STANDARD_TUNING[highlight_before].freq);
    }
    if (locked_before >= 0) {
        // The starting lock is made by a click like the user's, so the window's own state and the
        // button's agree before the click under test.
        QTest::mouseClick(button(locked_before), Qt::LeftButton);
    }
    QTest::mouseClick(button(click), Qt::LeftButton);
    QCOMPARE(locked(), locked_after);
    QCOMPARE(checked_states(), checked_after);
}

void TestTunerWindow::silence_keeps_live_waveform() {
    // A pitch is shown first, so the dash and the waiting badge checked below must come from the
    // silence and are not simply the opening state.
    play(110.0);
    AudioBlock quiet(2048);
    for (int i = 0; i < quiet.size(); ++i) {
        quiet[i] = 0.005f * std::sin(i * 0.05f);
    }
    _w->show_silence(quiet);
    QCOMPARE(label("note_lbl")->text(), QStringLiteral("—"));
    QCOMPARE(label("badge")->text(), QStringLiteral("CZEKA"));
    const QList<float>& shown = _w->findChild<WaveformWidget*>("waveform")->points();
    QCOMPARE(shown.size(), qsizetype(512));
    // The strip shows 512 points for a block of 2048 samples, so a point stands for every fourth
    // one: point 1 is sample 4, about 0.00099. A strip flattened by silence would hold zero here.
    QCOMPARE(shown[1], quiet[4]);
}

void TestTunerWindow::worker_failure_returns_to_start() {
    PortAudioSession pa;
    auto* combo = _w->findChild<QComboBox*>("device_combo");
    // An entry's data is the device index used to open the stream. No device has this one, so the
    // real worker starts and then fails in PortAudio.
    combo->addItem("missing", 9999);
    combo->setCurrentIndex(combo->count() - 1);
    auto* start = _w->findChild<QPushButton*>("start_btn");

    QTest::mouseClick(start, Qt::LeftButton);
    // The session counts as capturing from the click on, before the device is opened. The failure
    // arrives later through the event loop, so the texts below are awaited.
    QVERIFY(capture()->is_capturing());
    // A device missing at START is no interrupted recording.
    QTRY_COMPARE_WITH_TIMEOUT(label("status_lbl")->text(),
                              "❌ Błąd audio: " + fault_sentence(AudioFault::no_input), 3000);
    // The library's own words go to the tool tip only; the comparison above shows that the status
    // line holds the plain sentence without them.
    QVERIFY(label("status_lbl")->toolTip().contains(QStringLiteral("Invalid device")));
    QCOMPARE(start->text(), QStringLiteral("🎸  START — Włącz Gitarę"));
    QVERIFY(sheet_has_color(label("status_dot"), C_BORDER));
    QVERIFY(!capture()->is_capturing());

    // The next press tries again.
    QTest::mouseClick(start, Qt::LeftButton);
    // Read directly after the click, before any event of the new worker can be handled, so STOP is
    // certain to be visible even though this attempt fails like the first.
    QCOMPARE(start->text(), QStringLiteral("⏹  STOP — Wyłącz Gitarę"));
    QTRY_COMPARE_WITH_TIMEOUT(start->text(), QStringLiteral("🎸  START — Włącz Gitarę"), 3000);
}

// With no sound server at all (the tests run without one) PortAudio has no
// default input, and START names the server as what is missing.
void TestTunerWindow::no_server_names_the_server() {
    // Must exist before Pa_GetDefaultInputDevice is called, which needs an initialised PortAudio,
    // and it lives until the test ends.
    const PortAudioSession pa;
    QVERIFY(pa.ok());
    if (Pa_GetDefaultInputDevice() != paNoDevice) {
        // With a default input present, START would open it and the fault this test waits for
        // would not occur.
        QSKIP("this machine has a default input device");
    }
    auto* combo = _w->findChild<QComboBox*>("device_combo");
    QCOMPARE(combo->currentIndex(), 0); // the default input
    QTest::mouseClick(_w->findChild<QPushButton*>("start_btn"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(
        label("status_lbl")->text(),
        QStringLiteral("❌ Błąd audio: brak serwera dźwięku – uruchom go i znów Tonkelo"), 5000);
    QVERIFY(!capture()->is_capturing());
}

void TestTunerWindow::untrusted_error_text_is_plain() {
    QCOMPARE(label("status_lbl")->textFormat(), Qt::PlainText);
    // The tool tip shows the audio library's words as they are, not as markup.
    emit capture()->failed(AudioFault::other, QStringLiteral("<b>card</b> & co"));
    // The tool tip is rich text, so the detail is stored escaped. Parsing it the way a tool tip is
    // parsed and taking the plain text must give back the same characters; unescaped, the bold
    // tags would vanish from the result.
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
    const QList<AudioFault> faults{
        AudioFault::no_input,    AudioFault::no_server,     AudioFault::device_busy,
        AudioFault::bad_format,  AudioFault::server_silent, AudioFault::server_lost,
        AudioFault::interrupted, AudioFault::runaway,       AudioFault::other};
    const QString detail = QStringLiteral("Unanticipated host error: snd_pcm_open -19");
    // The least width is read from the window, so the test follows a change of the layout. Nine
    // kinds of fault are shown at each of the two widths.
    for (const int width : {540, _w->minimumWidth()}) {
        _w->resize(width, _w->height());
        QTRY_COMPARE(_w->width(), width);
        for (const AudioFault fault : faults) {
            emit capture()->failed(fault, detail);
            QCoreApplication::processEvents();
            const QString text = status->text();
            QCOMPARE(text, "❌ Błąd audio: " + fault_sentence(fault));
            // Measures the sentence as a single line in the label's own font, so a longer wording
            // or a larger font fails here before it is cut on screen. The text is taken from the
            // label and so includes the prefix.
            const int needed = QFontMetrics(status->font()).horizontalAdvance(text);
            QVERIFY2(needed <= status->contentsRect().width(),
                     qPrintable(QStringLiteral("%1 px of %2 at width %3: %4")
                                    .arg(needed)
                                    .arg(status->contentsRect().width())
                                    .arg(width)
                                    .arg(text)));
            QVERIFY(status->toolTip().contains(detail));
            // Three places, two texts: the line shows the sentence alone, while the accessible
            // description adds the detail in brackets, so a screen reader's user gets it without
            // hovering.
            QCOMPARE(QAccessible::queryAccessibleInterface(status)->text(QAccessible::Description),
                     "❌ Błąd audio: " + fault_text(fault, detail));
        }
    }
    // Other states have no tool tip left over from an error.
    const PortAudioSession pa;
    // START changes the state to capturing, and the tool tip must be empty at once, before the
    // worker has reported anything.
    QTest::mouseClick(_w->findChild<QPushButton*>("start_btn"), Qt::LeftButton);
    QVERIFY(status->toolTip().isEmpty());
    // Ends the capture that the click began before pa goes out of scope.
    capture()->stop();
}

void TestTunerWindow::accessible_names_and_readings() {
    // A widget without an accessible interface gives a visible marker text, so a comparison fails
    // with a readable message and no null pointer is used.
    const auto said = [](QObject* widget, QAccessible::Text part) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
        return face ? face->text(part) : QStringLiteral("(none)");
    };
    using QAccessible::Description;
    using QAccessible::Name;
    // Strings 6 and 1 are both E; the high one is written in lower case, so the two names differ
    // in the note as well as in the number.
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
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(meter);
    QVERIFY(face->state().focusable);
    QCOMPARE(said(meter, Name), QStringLiteral("Miernik stroju, czeka na dźwięk"));
    QVERIFY(said(meter, Description).startsWith(QStringLiteral("Miernik stroju")));
    QAccessibleValueInterface* value = face->valueInterface();
    QVERIFY(value);
    // The range told to assistive tools is the scale from -50 to 50, and while the meter waits the
    // value is 0, not a leftover or an undefined number.
    QCOMPARE(value->minimumValue().toInt(), -50);
    QCOMPARE(value->maximumValue().toInt(), 50);
    QCOMPARE(value->currentValue().toInt(), 0);
    QCOMPARE(said(label("note_lbl"), Name), QStringLiteral("Nuta"));
    QCOMPARE(said(label("note_lbl"), Description), QStringLiteral("—"));

    // The first result is told at once.
    play(freq_at_cents(110.0, -12));
    QCOMPARE(said(meter, Name), QStringLiteral("A, oktawa 2, minus 12 centów, za nisko"));
    QCOMPARE(value->currentValue().toInt(), -12);
    QCOMPARE(said(label("note_lbl"), Description), QStringLiteral("A"));
    QCOMPARE(said(label("freq_lbl"), Name), QStringLiteral("Częstotliwość"));
    QCOMPARE(said(label("freq_lbl"), Description), label("freq_lbl")->text());
    QCOMPARE(said(label("octave_lbl"), Name), QStringLiteral("Oktawa"));
    QCOMPARE(said(label("octave_lbl"), Description), QStringLiteral("Oktawa 2"));
    QCOMPARE(said(label("cents_lbl"), Name), QStringLiteral("Odchylenie"));
    QCOMPARE(said(label("cents_lbl"), Description), QStringLiteral("-12 ¢"));
    QCOMPARE(said(label("badge"), Name), QStringLiteral("Ocena stroju"));
    QCOMPARE(said(label("badge"), Description), QStringLiteral("↑  ZA NISKO"));
    // The automatic highlight reaches assistive tools as the checked state, here on the A string
    // that is nearest to the played pitch.
    QVERIFY(QAccessible::queryAccessibleInterface(button(1))->state().checked);
    QVERIFY(!QAccessible::queryAccessibleInterface(button(0))->state().checked);

    // The value follows every result; the scale's ends hold a far one.
    play(freq_at_cents(110.0, -9));
    // Both pitches have the same note and verdict, so the spoken name has no reason to change, but
    // the value still has to move from -12 to -9.
    QCOMPARE(value->currentValue().toInt(), -9);
    play(freq_at_cents(110.0, 30));
    QCOMPARE(value->currentValue().toInt(), 30);
    QTest::mouseClick(button(0), Qt::LeftButton);
    play(110.0); // +500 cents from a locked E2
    // The reading is +500 cents, and the value stops at the scale's end of 50. This limit is
    // tighter than that of MeterWidget::cents(), which gives 55 for the same reading.
    QCOMPARE(value->currentValue().toInt(), 50);
    QTest::mouseClick(button(0), Qt::LeftButton);
}

// The rows cover Polish plural forms: 1 takes cent, numbers ending in 2 to 4 take centy, and the
// rest take centów, including 12 and 13 despite their last digit. Thus 22 and 24 give centy, 165
// and 1921 centów. Zero has no sign word, G# is spoken as Gis, and beyond 15 cents the verdict
// gains dużo.
void TestTunerWindow::reading_in_words_data() {
    QTest::addColumn<QString>("note");
    QTest::addColumn<int>("octave");
    QTest::addColumn<int>("cents");
    QTest::addColumn<QString>("words");
    QTest::newRow("-12") << "A" << 2 << -12 << "A, oktawa 2, minus 12 centów, za nisko";
    QTest::newRow("+1") << "E" << 4 << 1 << "E, oktawa 4, plus 1 cent, nastrojona";
    QTest::newRow("-3") << "D" << 3 << -3 << "D, oktawa 3, minus 3 centy, nastrojona";
    QTest::newRow("0") << "B" << 3 << 0 << "B, oktawa 3, 0 centów, nastrojona";
    QTest::newRow("+13") << "G" << 3 << 13 << "G, oktawa 3, plus 13 centów, za wysoko";
    QTest::newRow("+22") << "E" << 2 << 22 << "E, oktawa 2, plus 22 centy, dużo za wysoko";
    QTest::newRow("-165") << "G" << 2 << -165 << "G, oktawa 2, minus 165 centów, dużo za nisko";
    QTest::newRow("sharp") << "G#" << 2 << -24 << "Gis, oktawa 2, minus 24 centy, dużo za nisko";
    QTest::newRow("1000 Hz") << "B" << 5 << 1921 << "B, oktawa 5, plus 1921 centów, dużo za wysoko";
}

void TestTunerWindow::reading_in_words() {
    QFETCH(QString, note);
    QFETCH(int, octave);
    QFETCH(int, cents);
    QFETCH(QString, words);
    // Calls the text function directly, so cases such as 1 cent need no frequency that rounds to
    // them.
    QCOMPARE(text::spoken_reading(note, octave, cents), words);
}

namespace {

// The accessibility events the application sends, with when each came.
struct Heard {
    QAccessible::Event type;
    QObject* object;
    // Copied while the event is handled, because the widget's name may have changed again by the
    // time a test looks at the list.
    QString name;
    qint64 at_ms;
};
// Qt takes a plain function as update handler, which can carry no state of its own. These two
// pointers lead it to the one Listening that is alive, so two of them must not overlap.
QList<Heard>* heard = nullptr;
QElapsedTimer* heard_clock = nullptr;

// Uses both pointers unchecked and so may run only between a Listening's constructor and
// destructor. An event whose object has no interface is still recorded, with an empty name.
void hear(QAccessibleEvent* event) {
    QAccessibleInterface* face = event->accessibleInterface();
    heard->append({event->type(), event->object(), face ? face->text(QAccessible::Name) : QString(),
                   heard_clock->elapsed()});
}

struct Listening {
    QList<Heard> events;
    QElapsedTimer clock;
    QAccessible::UpdateHandler before = nullptr;

    Listening() {
        clock.start();
        // The pointers are set before the handler is installed, since switching accessibility on
        // may already send events and hear would then write through null.
        heard = &events;
        heard_clock = &clock;
        before = QAccessible::installUpdateHandler(hear);
        QAccessible::setActive(true);
    }
    ~Listening() {
        // The reverse order of the constructor: first the former handler is put back, then the
        // pointer is cleared, so no event can reach hear once the list is going away.
        QAccessible::installUpdateHandler(before);
        heard = nullptr;
    }
    // Keeps the order in which the events came, so a test can use the position as the count of
    // tellings: entry 0 is the first, entry 1 the second.
    QList<Heard> of(QObject* object, QAccessible::Event type) const {
        QList<Heard> found;
        for (const Heard& h : events) {
            if (h.object == object && h.type == type) {
                found.append(h);
            }
        }
        return found;
    }
};

} // namespace

// A change of note or verdict is told at once, the next one no sooner than a
// second later, and the same reading never again; blocks that change neither
// tell nothing at all.
void TestTunerWindow::reading_is_told_on_change_at_most_once_a_second() {
    auto* meter = _w->findChild<MeterWidget*>("meter");
    const Listening ears;
    if (!QAccessible::isActive()) {
        QSKIP(
            "this platform sends no accessibility events; run through headless/on-xvfb.sh --a11y");
    }
    play(freq_at_cents(110.0, -12));
    // The first reading is told inside the call itself; no event loop has run yet, so a telling
    // put off by a timer would be missing here.
    QCOMPARE(ears.of(meter, QAccessible::NameChanged).size(), 1);

    // Block after block of the same note and verdict: nothing is said.
    const qsizetype before = ears.events.size();
    for (int i = 0; i < 40; ++i) {
        // Runs from -8 to -12 cents and back, which stays within the band from 6 to 15, so the
        // cents change with each block while the verdict does not.
        play(freq_at_cents(110.0, -8 - i % 5));
    }
    QVERIFY2(ears.events.size() == before,
             qPrintable(QStringLiteral("%1 events").arg(ears.events.size() - before)));

    // A verdict that flickers between blocks is told once, its last state,
    // once the second since the last telling is over.
    for (int i = 0; i < 40; ++i) {
        // Alternates between in tune and too low, ending on -12, which is the reading already
        // told. The extra pitch at +3 after the loop leaves a state that differs, so there is
        // something to tell when the second is over.
        play(freq_at_cents(110.0, i % 2 ? -12 : 2));
    }
    QCOMPARE(ears.of(meter, QAccessible::NameChanged).size(), 1);
    play(freq_at_cents(110.0, 3));
    QTRY_COMPARE_WITH_TIMEOUT(ears.of(meter, QAccessible::NameChanged).size(), 2, 10000);
    const QList<Heard> told = ears.of(meter, QAccessible::NameChanged);
    QCOMPARE(told[1].name, QStringLiteral("A, oktawa 2, plus 3 centy, nastrojona"));
    // Only the least distance is checked. A slow machine may be later, which the long timeout
    // above allows for, but never earlier.
    QVERIFY2(told[1].at_ms - told[0].at_ms >= TunerWindow::SPEAK_INTERVAL_MS,
             qPrintable(QStringLiteral("%1 ms apart").arg(told[1].at_ms - told[0].at_ms)));

    // A change undone within the second is never told; silence is.
    play(freq_at_cents(110.0, 40));
    // Back to the verdict last told before any event could be handled, so the jump to +40 leaves
    // no trace. The silence that follows is a new state, and it alone becomes the third telling.
    play(freq_at_cents(110.0, 4));
    _w->show_silence(AudioBlock(16, 0.0f));
    QTRY_COMPARE_WITH_TIMEOUT(ears.of(meter, QAccessible::NameChanged).size(), 3, 10000);
    QCOMPARE(ears.of(meter, QAccessible::NameChanged)[2].name,
             QStringLiteral("Miernik stroju, czeka na dźwięk"));
    play(freq_at_cents(110.0, 3));
    _w->show_silence(AudioBlock(16, 0.0f));
    // One and a half intervals, so a telling still waiting for its second would have come by now.
    // The pitch was followed by silence again, the state last told, hence the count stays at 3.
    QTest::qWait(TunerWindow::SPEAK_INTERVAL_MS * 3 / 2);
    QCOMPARE(ears.of(meter, QAccessible::NameChanged).size(), 3);
}

// Focus on the meter reads what it shows now, though only the cents moved.
void TestTunerWindow::focus_on_the_meter_reads_it_now() {
    // Focus moves by Tab only work reliably in the active window, so activation is requested and
    // awaited first.
    _w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(_w.get()));
    auto* meter = _w->findChild<MeterWidget*>("meter");
    play(freq_at_cents(110.0, -12));
    play(freq_at_cents(110.0, -8));
    // Shows the starting point: both pitches have the same note and verdict, so the name still
    // holds the 12 cents that were told first. Without this line the test could not show that
    // focus is what refreshes it.
    QCOMPARE(meter->accessibleName(), QStringLiteral("A, oktawa 2, minus 12 centów, za nisko"));
    // The last string's button comes directly before the meter in tab order, so one Tab arrives
    // there.
    button(5)->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(_w.get(), Qt::Key_Tab);
    QVERIFY(meter->hasFocus());
    QCOMPARE(meter->accessibleName(), QStringLiteral("A, oktawa 2, minus 8 centów, za nisko"));
    QCOMPARE(label("cents_lbl")->accessibleDescription(), QStringLiteral("-8 ¢"));
}

// Tab goes device list, the six strings, the meter, START, and each shows a
// ring while it has keyboard focus; a click shows none.
void TestTunerWindow::keyboard_focus_shows_a_ring() {
    _w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(_w.get()));
    auto* start = _w->findChild<QPushButton*>("start_btn");
    auto* combo = _w->findChild<QComboBox*>("device_combo");
    auto* meter = _w->findChild<MeterWidget*>("meter");
    // Parks the pointer in a corner, so that no widget is drawn in its hover look and a difference
    // between pictures can only come from focus.
    QTest::mouseMove(_w.get(), QPoint(1, 1));
    // Handles pending events first, so that a focus or style change has taken effect before the
    // widget is rendered.
    const auto look = [](QWidget* widget) {
        QCoreApplication::processEvents();
        return widget->grab().toImage();
    };
    QList<QWidget*> stops{combo};
    for (int i = 0; i < 6; ++i) {
        stops.append(button(i));
    }
    stops << meter << start;
    QList<QImage> plain;
    for (QWidget* stop : stops) {
        // The reference pictures are taken before the walk begins, in the same order as stops;
        // plain[0] is the device list and plain[i + 1] the button with index i.
        plain.append(look(stop));
    }
    // Focus is given for the reason a click would give, and the next line shows that this alone
    // draws no ring.
    combo->setFocus(Qt::MouseFocusReason);
    QCOMPARE(look(combo), plain[0]);
    // Runs one step past the last entry: with nine stops, i = 9 gives index 0, which checks that
    // Tab wraps from START to the device list. Each step also checks that the stop just left has
    // lost its ring.
    for (qsizetype i = 1; i <= stops.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* now = stops[i % stops.size()];
        QVERIFY2(now->hasFocus(), qPrintable(QApplication::focusWidget()->objectName()));
        QVERIFY2(look(now) != plain[i % stops.size()], qPrintable(now->objectName()));
        QWidget* left = stops[i - 1];
        QVERIFY2(look(left) == plain[i - 1], qPrintable(left->objectName()));
    }
    // Back to the device list; a click on a string takes the ring away.
    QTest::mouseClick(button(2), Qt::LeftButton);
    QVERIFY(button(2)->hasFocus());
    QCOMPARE(look(combo), plain[0]);
    // The first click locked the string and so changed the button's look. Without the release, the
    // picture could not equal the one taken at the start.
    QTest::mouseClick(button(2), Qt::LeftButton); // release the lock again
    QTest::mouseMove(_w.get(), QPoint(1, 1));
    // The move of the pointer is delivered as an event, so the test waits until the button is no
    // longer hovered before it compares.
    QTRY_VERIFY(!button(2)->underMouse());
    QCOMPARE(look(button(2)), plain[3]);
}

void TestTunerWindow::ctrl_q_closes_the_window() {
    _w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(_w.get()));
    QTest::keyClick(_w.get(), Qt::Key_Q, Qt::ControlModifier);
    // Awaited rather than checked at once, so the shortcut may close the window through the event
    // loop.
    QTRY_VERIFY(!_w->isVisible());
}

// At the scale a test runs at (see CMakeLists.txt), every note the read-out
// can show keeps its ink clear of its box's border, in every verdict colour.
void TestTunerWindow::note_ink_stays_in_its_box() {
    QLabel* note = label("note_lbl");
    struct Case {
        double freq;
        QString name;
    };
    QList<Case> cases;
    const QStringList names{"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    // Twelve semitone steps up from C3: i = 9 gives 130.81 * 2^(9/12), about 220 Hz, which has to
    // read as A. Sharps are included because they make the widest texts.
    for (int i = 0; i < 12; ++i) {
        cases.append({130.81 * std::pow(2.0, i / 12.0), names[i]}); // octave 3, mostly red
    }
    for (const TuningRecord& row : STANDARD_TUNING) {
        for (const int cents : {0, 10, -30}) { // green, yellow, red
            // All three offsets are less than 50 cents, half a semitone, so the note shown is
            // still the string's own and the first letter of its label is the expected text.
            cases.append(
                {freq_at_cents(row.freq, cents), QString::fromUtf8(row.label.substr(0, 1))});
        }
    }
    QStringList faults;
    for (const Case& c : cases) {
        play(c.freq);
        QCOMPARE(note->text(), c.name);
        QCoreApplication::processEvents();
        // Unlike pieces_stay_apart, this keeps the picture at device resolution, so at a
        // fractional scale a single cut row of pixels can be seen. Lengths from the widget are
        // multiplied by ratio to match.
        const QImage shown = note->grab().toImage();
        const qreal ratio = shown.devicePixelRatio();
        // Inside the box's rounded border, with one clear device pixel.
        const qreal clear = note->frameWidth() * ratio + 1.0;
        QPainterPath inside;
        inside.addRoundedRect(QRectF(shown.rect()).adjusted(clear, clear, -clear, -clear),
                              style::CARD_RADIUS * ratio - clear,
                              style::CARD_RADIUS * ratio - clear);
        QRect ink;
        int out = 0;
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) {
                const QColor px = shown.pixelColor(x, y);
                // The largest difference in one channel from the box's fill counts as ink when
                // above 40, whatever the verdict's colour. The whole picture is scanned, so border
                // and corners must stay within 40 of the fill too, or they count as ink out of
                // place.
                const int off = std::max({std::abs(px.red() - C_SURFACE.red()),
                                          std::abs(px.green() - C_SURFACE.green()),
                                          std::abs(px.blue() - C_SURFACE.blue())});
                if (off > 40) {
                    ink |= QRect(x, y, 1, 1);
                    // Tests the centre of the pixel, hence the added half; its corner would shift
                    // the result by half a pixel towards the top left.
                    out += !inside.contains(QPointF(x + 0.5, y + 0.5));
                }
            }
        }
        // A picture without any ink is a fault as well, or a note that was not drawn would pass
        // with nothing out of place.
        if (ink.isEmpty() || out > 0) {
            faults << QStringLiteral("%1 at %2 Hz: %3 ink pixels out, ink %4,%5 to %6,%7 in %8x%9")
                          .arg(c.name)
                          .arg(c.freq, 0, 'f', 1)
                          .arg(out)
                          .arg(ink.left())
                          .arg(ink.top())
                          .arg(ink.right())
                          .arg(ink.bottom())
                          .arg(shown.width())
                          .arg(shown.height());
        }
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
}

// The first entry is the default input, with an invalid variant in place of an index. The column
// current is a row of the combo box, not a device index: the first marked device after a complete
// scan, and row 0 if there is none.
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
    // The device without input channels gets no entry, but the others keep the index from the
    // scan: row 1 holds 0 and row 2 holds 2. Numbering the entries afresh would open the wrong
    // device.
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
    // The text is cut after 35 characters, just behind the colon, but the mark depends on the
    // whole name. The search must therefore come before the cut.
    QTest::newRow("keyword past the cut")
        << DeviceScan{{{0, "An unusually long device name here: Guitar In", 1}}, true}
        << QStringList{def, g + "An unusually long device name here:"}
        << QVariantList{QVariant(), 0} << 1;
    // The guitar entry still gets its mark, but a scan that broke off leaves the default input
    // selected.
    QTest::newRow("failure part-way keeps entries, no preselection")
        << DeviceScan{{{0, "Mic", 1}, {1, "Guitar", 1}}, false}
        << QStringList{def, o + "Mic", g + "Guitar"} << QVariantList{QVariant(), 0, 1} << 0;
    // Bytes that are not valid UTF-8 become replacement characters in the QString. The entry must
    // keep them and still carry index 5, so the device can be chosen.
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
    // A second window built from the row's scan; the one from init has no part in this test. It is
    // never shown, since the entries exist once it is constructed.
    const TunerWindow window(scan);
    const auto* combo = window.findChild<QComboBox*>("device_combo");
    QStringList got_texts;
    for (int i = 0; i < combo->count(); ++i) {
        got_texts.append(combo->itemText(i));
    }
    QCOMPARE(got_texts, texts);
    for (int i = 0; i < data.size(); ++i) {
        // Validity is compared first, because toInt gives 0 for an invalid variant and 0 is also a
        // real device index. Without this, the default entry could not be told from device 0.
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
    // 36 code points go in and 35 remain: 33 letters and two guitars, which take 37 UTF-16 units.
    // The limit thus counts characters outside the BMP as one each.
    const QString cut = cut_code_points(QString(33, 'a') + QStringLiteral("🎸🎸🎸"), 35);
    QCOMPARE(cut, QString(33, 'a') + QStringLiteral("🎸🎸"));
    QVERIFY(!cut.back().isHighSurrogate());
}

// Builds a full QApplication before the tests run, which widgets need.
QTEST_MAIN(TestTunerWindow)
#include "tuner_window_test.moc"
