#include "window/tuner_window.h"

#include "audio/capture_session.h"
#include "pitch/tuning.h"
#include "widgets/meter_widget.h"
#include "widgets/palette.h"
#include "widgets/string_button.h"
#include "widgets/waveform_widget.h"
#include "window/device_list.h"
#include "window/fault_text.h"
#include "window/focus_ring.h"
#include "window/layout_form.h"
#include "window/readout_text.h"
#include "window/verdict.h"
#include "window/window_sheets.h"
#include "window/window_texts.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <optional>

namespace tonkelo {

namespace {

// The size the window opens at and the least it may be, where its layout
// needs no more.
constexpr QSize NOMINAL_SIZE(540, 720);
constexpr QSize NOMINAL_MINIMUM(520, 680);
// Room for a window manager's title bar and borders. The frame is unknown
// until the window is shown, so that of a common desktop is assumed.
constexpr int FRAME_ALLOWANCE = 40;
// Empty room kept at least above and below the note's capitals in the
// compact form.
constexpr int NOTE_TRIM_ROOM = 3;
// Room kept beside the note's ink, for antialiasing at any scale factor.
constexpr int NOTE_INK_ROOM = 2;

// Sets a layout's own spacing, and that of the layouts in it, to what they
// now inherit, so that a change of its parent's spacing leaves them alone.
void pin_spacing(QLayout* layout) {
    layout->setSpacing(layout->spacing());
    for (int i = 0; i < layout->count(); ++i) {
        if (QLayout* inner = layout->itemAt(i)->layout()) {
            pin_spacing(inner);
        }
    }
}

// Replacing a sheet with the text it already has re-polishes the widget for
// nothing; results arrive 21.5 times a second.
void set_sheet(QWidget* widget, const QString& sheet) {
    if (widget->styleSheet() != sheet) {
        widget->setStyleSheet(sheet);
    }
}

QLabel* make_label(const QString& text, const QString& sheet, const char* name) {
    auto* label = new QLabel(text);
    label->setObjectName(QString::fromLatin1(name));
    label->setStyleSheet(sheet);
    return label;
}

// Told to assistive technology only when it changes.
void set_description(QWidget* widget, const QString& text) {
    if (widget->accessibleDescription() != text) {
        widget->setAccessibleDescription(text);
    }
}

// The note's box, wide enough for the ink of what it shows: the letter
// spacing draws the glyphs closer than their advance says, so the size Qt
// gives the label from the advance would cut a heavy letter's edge. The box
// has the card's rounded corners, which reach in where the ink's top or foot
// comes near them, as in the compact form's trimmed box.
void fit_note_box(QLabel* label) {
    const QFontMetricsF metrics(label->font());
    const QString& text = label->text();
    const QRectF ink = metrics.tightBoundingRect(text);
    const qreal centre = metrics.horizontalAdvance(text) / 2.0;
    const qreal half = std::max(centre - ink.left(), ink.right() - centre);

    // QLabel centres its line box in its height.
    const qreal height = label->maximumHeight() < QWIDGETSIZE_MAX ? label->maximumHeight()
                                                                  : label->sizeHint().height();
    const qreal baseline = (height - metrics.height()) / 2.0 + metrics.ascent();
    const qreal above = baseline + ink.top();
    const qreal below = height - (baseline + ink.bottom());
    const auto corner_inset = [](qreal from_edge) {
        const qreal r = style::CARD_RADIUS;
        const qreal d = std::clamp(r - from_edge, 0.0, r);
        return r - std::sqrt(r * r - d * d);
    };
    const qreal corner = std::max(corner_inset(above), corner_inset(below));
    label->setMinimumWidth(static_cast<int>(std::ceil(2.0 * (half + corner))) +
                           2 * (label->frameWidth() + NOTE_INK_ROOM));
}

QLabel* make_reading(const QString& text, const QString& sheet, const char* name,
                     const QString& accessible_name) {
    QLabel* label = make_label(text, sheet, name);
    label->setAccessibleName(accessible_name);
    label->setAccessibleDescription(text);
    return label;
}

QFrame* make_divider(const char* name) {
    auto* line = new QFrame;
    line->setObjectName(QString::fromLatin1(name));
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(style::divider_sheet());
    return line;
}

} // namespace

TunerWindow::TunerWindow(const DeviceScan& devices, QWidget* parent)
    : QMainWindow(parent)
    , _capture(new CaptureSession(
          {[this](double freq, const AudioBlock& block) { show_pitch(freq, block); },
           [this](const AudioBlock& block) { show_silence(block); }},
          this)) {
    _capture->setObjectName("capture");
    connect(_capture, &CaptureSession::failed, this, &TunerWindow::_on_capture_failed);
    connect(_capture, &CaptureSession::server_answered, this, &TunerWindow::_on_server_answered);
    _speak_timer = new QTimer(this);
    _speak_timer->setSingleShot(true);
    // A coarse timer may fire early, and then it is only started again.
    _speak_timer->setTimerType(Qt::PreciseTimer);
    connect(_speak_timer, &QTimer::timeout, this, &TunerWindow::_offer_reading);
    // As a window manager's close: capture stops first.
    new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this, this, &QWidget::close);
    setWindowTitle(text::WINDOW_TITLE);
    setMinimumSize(NOMINAL_MINIMUM);
    resize(NOMINAL_SIZE);
    _init_ui(devices);
    _fit_to_screen();
}

TunerWindow::~TunerWindow() = default;

void TunerWindow::_init_ui(const DeviceScan& devices) {
    setStyleSheet(style::window_sheet());

    auto* central = new QWidget;
    central->setObjectName("central");
    setCentralWidget(central);
    auto* root = new QVBoxLayout(central);
    root->setContentsMargins(20, 20, 20, 20);
    root->setSpacing(14);

    auto* topbar = new QHBoxLayout;
    topbar->addWidget(make_label(text::TITLE_TEXT, style::title_sheet(), "title"));
    topbar->addStretch();
    _device_combo = new QComboBox;
    _device_combo->setObjectName("device_combo");
    _device_combo->setFixedWidth(200);
    _device_combo->setAccessibleName(text::A11Y_DEVICE_LIST);
    _device_combo->setAccessibleDescription(text::A11Y_DEVICE_LIST_INFO);
    new FocusRing(_device_combo, style::device_list_focus_sheet());
    _populate_devices(devices);
    topbar->addWidget(_device_combo);
    root->addLayout(topbar);

    auto* card = new QFrame;
    card->setObjectName("card");
    card->setStyleSheet(style::card_sheet());
    auto* card_layout = new QVBoxLayout(card);
    card_layout->setContentsMargins(24, 20, 24, 20);
    card_layout->setSpacing(12);

    auto* status_row = new QHBoxLayout;
    _status_dot = make_label(QStringLiteral("●"), style::status_dot_sheet(C_BORDER), "status_dot");
    _status_lbl = make_label(text::STATUS_WAITING, style::status_label_sheet(), "status_lbl");
    // Error texts come from the audio library: never let them be read as markup.
    _status_lbl->setTextFormat(Qt::PlainText);
    status_row->addWidget(_status_dot);
    status_row->addWidget(_status_lbl);
    status_row->addStretch();
    card_layout->addLayout(status_row);

    auto* note_row = new QHBoxLayout;
    note_row->addStretch();
    _note_lbl =
        make_reading(text::NOTE_WAITING, style::note_sheet(C_MUTED), "note_lbl", text::A11Y_NOTE);
    _note_lbl->setAlignment(Qt::AlignCenter);
    note_row->addWidget(_note_lbl);
    note_row->addSpacing(10);
    auto* freq_col = new QVBoxLayout;
    freq_col->setAlignment(Qt::AlignBottom | Qt::AlignLeft);
    _octave_lbl = make_reading(QString(), style::octave_sheet(), "octave_lbl", text::A11Y_OCTAVE);
    _freq_lbl = make_reading(text::FREQ_WAITING, style::freq_sheet(), "freq_lbl", text::A11Y_FREQ);
    freq_col->addWidget(_octave_lbl);
    freq_col->addWidget(_freq_lbl);
    note_row->addLayout(freq_col);
    note_row->addStretch();
    card_layout->addLayout(note_row);
    card_layout->setAlignment(note_row, Qt::AlignCenter);

    _meter = new MeterWidget;
    _meter->setObjectName("meter");
    _meter->setAccessibleName(text::A11Y_METER_WAITING);
    _meter->setAccessibleDescription(text::A11Y_METER_INFO);
    _meter->installEventFilter(this);
    card_layout->addWidget(_meter, 0, Qt::AlignCenter);

    auto* cents_row = new QHBoxLayout;
    _cents_lbl = make_reading(text::CENTS_WAITING, style::cents_sheet(C_MUTED), "cents_lbl",
                              text::A11Y_CENTS);
    _badge =
        make_reading(text::BADGE_WAITING, style::badge_waiting_sheet(), "badge", text::A11Y_BADGE);
    _badge->setAlignment(Qt::AlignCenter);
    _badge->setFixedHeight(26);
    cents_row->addWidget(_cents_lbl);
    cents_row->addSpacing(14);
    cents_row->addWidget(_badge);
    card_layout->addLayout(cents_row);
    card_layout->setAlignment(cents_row, Qt::AlignCenter);

    card_layout->addWidget(make_divider("div"));
    card_layout->addWidget(
        make_label(text::STRINGS_CAPTION, style::caption_sheet(), "strings_lbl"));

    auto* btn_row = new QHBoxLayout;
    btn_row->setSpacing(8);
    for (std::size_t i = 0; i < STANDARD_TUNING.size(); ++i) {
        const TuningRecord& row = STANDARD_TUNING[i];
        auto* button = new StringButton(QString::fromUtf8(row.note), row.string);
        button->setObjectName(QStringLiteral("string_btn_%1").arg(i));
        button->setAccessibleName(text::string_button_name(static_cast<int>(i)));
        button->setAccessibleDescription(text::A11Y_STRING_INFO);
        const int idx = static_cast<int>(i);
        connect(button, &QPushButton::clicked, this, [this, idx] { _on_string_click(idx); });
        _string_btns.append(button);
        btn_row->addWidget(button);
    }
    btn_row->addStretch();
    card_layout->addLayout(btn_row);

    _auto_lbl = make_label(text::AUTO_TEXT, style::lock_label_sheet(C_GREEN), "auto_lbl");
    card_layout->addWidget(_auto_lbl);
    card_layout->addWidget(make_divider("div2"));
    card_layout->addWidget(make_label(text::WAVE_CAPTION, style::caption_sheet(), "wave_lbl"));
    _waveform = new WaveformWidget;
    _waveform->setObjectName("waveform");
    card_layout->addWidget(_waveform);
    root->addWidget(card);

    _start_btn = new QPushButton(text::START_TEXT);
    _start_btn->setObjectName("start_btn");
    _start_btn->setFixedHeight(50);
    _start_btn->setCursor(Qt::PointingHandCursor);
    _start_btn->setStyleSheet(style::start_button_sheet());
    // Its accessible name is its text, whichever it shows.
    _start_btn->setAccessibleDescription(text::A11Y_START_INFO);
    new FocusRing(_start_btn, style::start_button_focus_sheet());
    connect(_start_btn, &QPushButton::clicked, this, &TunerWindow::_toggle_audio);
    root->addWidget(_start_btn);

    // The meter is built before the buttons, but is read after them.
    setTabOrder(_string_btns.last(), _meter);
    setTabOrder(_meter, _start_btn);

    _reading = _waiting_reading();
    _spoken = _reading;
}

void TunerWindow::_fit_to_screen() {
    // The sheets' font sizes decide the labels' heights.
    ensurePolished();
    const int room = screen()->availableGeometry().height() - FRAME_ALLOWANCE;
    const bool compact = minimumSizeHint().height() > room;
    if (compact) {
        _apply_form(COMPACT_LAYOUT);
    }
    fit_note_box(_note_lbl);
    // What the layout needs, not a constant, so that another font or scale
    // still fits; a window smaller than that would squeeze its rows together.
    const QSize needed = minimumSizeHint();
    const int least_height =
        compact ? needed.height() : std::max(NOMINAL_MINIMUM.height(), needed.height());
    setMinimumSize(std::max(NOMINAL_MINIMUM.width(), needed.width()), least_height);
    // Room a compact window had to spare would only stretch its labels' boxes.
    const int open_height = compact ? least_height : std::max(NOMINAL_SIZE.height(), least_height);
    resize(std::max(NOMINAL_SIZE.width(), minimumWidth()), open_height);
}

void TunerWindow::_apply_form(const LayoutForm& form) {
    auto* root = centralWidget()->layout();
    auto* card = findChild<QFrame*>(QStringLiteral("card"));
    auto* card_layout = card->layout();
    // Only the room between rows gives: the rows keep their own gaps.
    for (QLayout* layout : {root, card_layout}) {
        for (int i = 0; i < layout->count(); ++i) {
            if (QLayout* row = layout->itemAt(i)->layout()) {
                pin_spacing(row);
            }
        }
    }
    const QMargins outer = root->contentsMargins();
    root->setContentsMargins(outer.left(), form.root_margin_v, outer.right(), form.root_margin_v);
    root->setSpacing(form.root_spacing);
    const QMargins inner = card_layout->contentsMargins();
    card_layout->setContentsMargins(inner.left(), form.card_margin_v, inner.right(),
                                    form.card_margin_v);
    card_layout->setSpacing(form.card_spacing);
    if (form.trim_note) {
        // The note's line box leaves room for accents and descenders, which
        // note names never have.
        // Centred in the label, the line box puts the capitals off centre by
        // as much as the font's ascent and descent differ: room on both sides.
        const QFontMetrics metrics(_note_lbl->font());
        const int half_line = (metrics.ascent() + metrics.descent() + 1) / 2;
        const int cap_top = metrics.capHeight() - metrics.ascent() + half_line;
        const int baseline = metrics.ascent() - half_line;
        _note_lbl->setFixedHeight(
            2 * (std::max(cap_top, baseline) + NOTE_TRIM_ROOM + _note_lbl->frameWidth()));
    }
    // Drop the size hints cached up the tree now rather than at the next
    // layout pass, so that the window's minimum can be read at once.
    card->updateGeometry();
    centralWidget()->updateGeometry();
}

void TunerWindow::_populate_devices(const DeviceScan& devices) {
    _device_combo->clear();
    const DeviceEntries list = device_entries(devices);
    for (const DeviceEntry& entry : list.entries) {
        _device_combo->addItem(entry.text, entry.data);
    }
    _device_combo->setCurrentIndex(list.current);
}

void TunerWindow::_toggle_audio() {
    if (_capture->is_capturing()) {
        _capture->stop();
        _show_stopped_controls(text::STATUS_STOPPED);
        _reset_display(false);
        return;
    }
    const QVariant choice = _device_combo->currentData();
    std::optional<int> device;
    if (choice.isValid()) {
        device = choice.toInt();
    }
    _capture->start(device);
    _start_btn->setText(text::STOP_TEXT);
    set_sheet(_status_dot, style::status_dot_sheet(C_GREEN));
    _show_status(text::STATUS_RUNNING);
}

void TunerWindow::_on_capture_failed(AudioFault fault, const QString& detail) {
    // The line says what to do; the audio library's words are for the curious.
    _show_stopped_controls(text::STATUS_ERROR_PREFIX + fault_sentence(fault), detail);
    _reset_display(false);
}

void TunerWindow::_on_server_answered() {
    // Only the stall's sentence is out of date; any other stays true.
    if (_status_lbl->text() ==
        text::STATUS_ERROR_PREFIX + fault_sentence(AudioFault::server_silent)) {
        _show_stopped_controls(text::STATUS_WAITING);
    }
}

void TunerWindow::_show_stopped_controls(const QString& status, const QString& detail) {
    _start_btn->setText(text::START_TEXT);
    set_sheet(_status_dot, style::status_dot_sheet(C_BORDER));
    _show_status(status, detail);
}

void TunerWindow::_show_status(const QString& status, const QString& detail) {
    _status_lbl->setText(status);
    if (detail.isEmpty()) {
        _status_lbl->setToolTip(QString());
        _status_lbl->setAccessibleDescription(QString());
        return;
    }
    // A tool tip takes what looks like markup as markup: the audio library's
    // words go escaped into one that surely is, on a line of their own.
    const QString in_brackets = bracketed(detail);
    _status_lbl->setToolTip(QStringLiteral("<p style='white-space:pre'>%1<br>%2</p>")
                                .arg(status.toHtmlEscaped(), in_brackets.toHtmlEscaped()));
    _status_lbl->setAccessibleDescription(status + u' ' + in_brackets);
}

void TunerWindow::show_pitch(double freq, const AudioBlock& wave) {
    _on_pitch(freq, wave);
}

void TunerWindow::show_silence(const AudioBlock& wave) {
    _on_silence(wave);
}

void TunerWindow::_on_pitch(double freq, const AudioBlock& wave) {
    const NoteInfo note = freq_to_note(freq);
    const StringChoice target = closest_string(freq, _locked_string);
    const int cents = cents_from_target(freq, target.row.freq);

    const QString name = QString::fromUtf8(note.name);
    const Verdict verdict = verdict_for(cents);
    _reading = {name + u' ' + QString::number(note.octave) + u' ' + verdict.text,
                text::spoken_reading(name, note.octave, cents),
                name,
                text::freq_text(freq),
                text::octave_text(note.octave),
                text::cents_text(cents),
                verdict.text};

    if (_note_lbl->text() != name) {
        _note_lbl->setText(name);
        fit_note_box(_note_lbl);
    }
    _freq_lbl->setText(_reading.freq);
    _octave_lbl->setText(_reading.octave);
    _cents_lbl->setText(_reading.cents);
    set_sheet(_note_lbl, style::note_sheet(verdict.color));
    set_sheet(_cents_lbl, style::cents_sheet(verdict.color));
    _badge->setText(verdict.text);
    set_sheet(_badge, style::badge_sheet(verdict.background, verdict.color));

    _meter->set_cents(cents);
    _offer_reading();

    if (_locked_string < 0) {
        for (int i = 0; i < _string_btns.size(); ++i) {
            _string_btns[i]->setChecked(i == target.index);
            _string_btns[i]->update();
        }
    }
    _waveform->set_data(wave);
}

void TunerWindow::_on_silence(const AudioBlock& wave) {
    _reset_display(true);
    _waveform->set_data(wave);
}

void TunerWindow::_reset_display(bool keep_wave) {
    _reading = _waiting_reading();
    if (_note_lbl->text() != text::NOTE_WAITING) {
        _note_lbl->setText(text::NOTE_WAITING);
        fit_note_box(_note_lbl);
    }
    set_sheet(_note_lbl, style::note_sheet(C_MUTED));
    _freq_lbl->setText(text::FREQ_WAITING);
    _octave_lbl->setText(QString());
    _cents_lbl->setText(text::CENTS_WAITING);
    set_sheet(_cents_lbl, style::cents_sheet(C_MUTED));
    _badge->setText(text::BADGE_WAITING);
    set_sheet(_badge, style::badge_waiting_sheet());

    _meter->reset();
    _offer_reading();
    if (!keep_wave) {
        _waveform->set_data(AudioBlock(WaveformWidget::MAX_POINTS, 0.0f));
    }
    if (_locked_string < 0) {
        for (StringButton* button : _string_btns) {
            button->setChecked(false);
            button->update();
        }
    }
}

void TunerWindow::_on_string_click(int idx) {
    if (idx == _locked_string) {
        _locked_string = -1;
        _string_btns[idx]->setChecked(false);
        _auto_lbl->setText(text::AUTO_TEXT);
        set_sheet(_auto_lbl, style::lock_label_sheet(C_GREEN));
    } else {
        if (_locked_string >= 0) {
            _string_btns[_locked_string]->setChecked(false);
        }
        _locked_string = idx;
        _string_btns[idx]->setChecked(true);
        _auto_lbl->setText(text::lock_text(idx));
        set_sheet(_auto_lbl, style::lock_label_sheet(C_YELLOW));
    }
    for (StringButton* button : _string_btns) {
        button->update();
    }
}

TunerWindow::Spoken TunerWindow::_waiting_reading() {
    return {QString(), text::A11Y_METER_WAITING, text::NOTE_WAITING, text::FREQ_WAITING,
            QString(), text::CENTS_WAITING,      text::BADGE_WAITING};
}

void TunerWindow::_offer_reading() {
    if (_reading.key == _spoken.key) {
        // Back to what was last said before the wait was over: nothing new.
        _speak_timer->stop();
        return;
    }
    const qint64 since = _spoken_at.isValid() ? _spoken_at.elapsed() : SPEAK_INTERVAL_MS;
    if (since >= SPEAK_INTERVAL_MS) {
        _speak();
    } else if (!_speak_timer->isActive()) {
        _speak_timer->start(static_cast<int>(SPEAK_INTERVAL_MS - since));
    }
}

void TunerWindow::_speak() {
    _speak_timer->stop();
    _spoken = _reading;
    _spoken_at.start();
    // A screen reader says a change of the focused control's name: the
    // meter's is the reading. The labels' descriptions keep the same moment.
    if (_meter->accessibleName() != _spoken.meter) {
        _meter->setAccessibleName(_spoken.meter);
    }
    set_description(_note_lbl, _spoken.note);
    set_description(_freq_lbl, _spoken.freq);
    set_description(_octave_lbl, _spoken.octave);
    set_description(_cents_lbl, _spoken.cents);
    set_description(_badge, _spoken.badge);
}

bool TunerWindow::eventFilter(QObject* watched, QEvent* event) {
    // Focus on the meter reads what it shows now, cents included, which may
    // have moved since the note or the verdict last changed.
    if (watched == _meter && event->type() == QEvent::FocusIn && _reading != _spoken) {
        _speak();
    }
    return QMainWindow::eventFilter(watched, event);
}

void TunerWindow::closeEvent(QCloseEvent* event) {
    // Returns at once: a worker stuck on a stalled server ends on its own.
    _capture->stop();
    event->accept();
}

} // namespace tonkelo
