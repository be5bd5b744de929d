#pragma once

#include "audio/audio_block.h"
#include "audio/audio_error.h"
#include "audio/device_scan.h"

#include <QElapsedTimer>
#include <QList>
#include <QMainWindow>
#include <QString>

class QComboBox;
class QLabel;
class QPushButton;
class QTimer;

namespace tonkelo {

class CaptureSession;
class MeterWidget;
class StringButton;
class WaveformWidget;
struct LayoutForm;

// The tuner's main window: device list, read-out, meter, string buttons,
// waveform and the start button. Asks its CaptureSession, the child object
// named "capture", to start and stop, and shows what that reports: each
// result becomes the read-out, a failure the status line.
//
// Assistive technology reads the meter, a Tab stop after the string buttons:
// its accessible name is the reading in words ("A, oktawa 2, minus 12 centów,
// za nisko"), and the read-out labels' descriptions what they show. Both are
// renewed when the note or the verdict changes, at most once a second
// (SPEAK_INTERVAL_MS), and when the meter takes focus; never on every block.
class TunerWindow : public QMainWindow {
    Q_OBJECT

public:
    static constexpr int SPEAK_INTERVAL_MS = 1000;

    // `devices` fills the device list; without it the list holds only the
    // default input.
    explicit TunerWindow(const DeviceScan& devices = {}, QWidget* parent = nullptr);
    ~TunerWindow() override;

    // Shows one result as the read-out, the meter and the strip: a pitch in
    // hertz with its block, or a block without one. The capture session hands
    // each of its results here; anything else with results to show (a
    // recording played back) may too.
    void show_pitch(double freq, const tonkelo::AudioBlock& wave);
    void show_silence(const tonkelo::AudioBlock& wave);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What assistive technology is told of the read-out.
    struct Spoken {
        QString key; // the note and the verdict; empty while waiting
        QString meter;
        QString note;
        QString freq;
        QString octave;
        QString cents;
        QString badge;

        bool operator==(const Spoken&) const = default;
    };

    void _init_ui(const DeviceScan& devices);
    // Chooses the layout's form for the screen's work area, then the least
    // and the opening size from what that form needs.
    void _fit_to_screen();
    void _apply_form(const LayoutForm& form);
    void _populate_devices(const DeviceScan& devices);
    void _toggle_audio();
    void _on_pitch(double freq, const tonkelo::AudioBlock& wave);
    void _on_silence(const tonkelo::AudioBlock& wave);
    void _on_string_click(int idx);
    void _reset_display(bool keep_wave = false);
    void _on_capture_failed(tonkelo::AudioFault fault, const QString& detail);
    void _on_server_answered();
    // `detail`, what the audio library said of a fault, goes into the status
    // line's tool tip and accessible description.
    void _show_stopped_controls(const QString& status, const QString& detail = {});
    void _show_status(const QString& status, const QString& detail = {});
    // Tells assistive technology of `_reading` now if its note or verdict is
    // new and the last telling is SPEAK_INTERVAL_MS old, else when it is.
    void _offer_reading();
    void _speak();
    static Spoken _waiting_reading();

    CaptureSession* _capture = nullptr;
    int _locked_string = -1;

    Spoken _reading;
    Spoken _spoken;
    QElapsedTimer _spoken_at;
    QTimer* _speak_timer = nullptr;

    QComboBox* _device_combo = nullptr;
    QLabel* _status_dot = nullptr;
    QLabel* _status_lbl = nullptr;
    QLabel* _note_lbl = nullptr;
    QLabel* _freq_lbl = nullptr;
    QLabel* _octave_lbl = nullptr;
    MeterWidget* _meter = nullptr;
    QLabel* _cents_lbl = nullptr;
    QLabel* _badge = nullptr;
    QList<StringButton*> _string_btns;
    QLabel* _auto_lbl = nullptr;
    WaveformWidget* _waveform = nullptr;
    QPushButton* _start_btn = nullptr;
};

} // namespace tonkelo
