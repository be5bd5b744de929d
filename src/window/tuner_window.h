#pragma once

#include "audio/audio_block.h"
#include "audio/audio_error.h"
#include "audio/device_scan.h"

#include <QList>
#include <QMainWindow>
#include <QString>

class QComboBox;
class QLabel;
class QPushButton;

namespace tonkelo {

class CaptureSession;
class MeterWidget;
class StringButton;
class WaveformWidget;
namespace style {
struct LayoutForm;
}

// The tuner's main window: device list, read-out, meter, string buttons,
// waveform and the start button. Asks its CaptureSession to start and stop,
// and shows what becomes of it.
class TunerWindow : public QMainWindow {
    Q_OBJECT

public:
    // `devices` fills the device list; without it the list holds only the
    // default input.
    explicit TunerWindow(const DeviceScan& devices = {}, QWidget* parent = nullptr);
    ~TunerWindow() override;

    CaptureSession* capture() const { return _capture; }
    int locked_string() const { return _locked_string; }
    // Whether the compact form of the layout is in use (a short screen).
    bool compact() const { return _compact; }

public slots:
    void _toggle_audio();
    void _on_pitch(double freq, const tonkelo::AudioBlock& wave);
    void _on_silence(const tonkelo::AudioBlock& wave);
    void _on_string_click(int idx);
    void _reset_display(bool keep_wave = false);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void _init_ui(const DeviceScan& devices);
    // Chooses the layout's form for the screen's work area, then the least
    // and the opening size from what that form needs.
    void _fit_to_screen();
    void _apply_form(const style::LayoutForm& form);
    void _populate_devices(const DeviceScan& devices);
    void _on_capture_failed(tonkelo::AudioFault fault, const QString& detail);
    void _on_server_answered();
    // `detail`, what the audio library said of a fault, goes into the status
    // line's tool tip and accessible description.
    void _show_stopped_controls(const QString& status, const QString& detail = {});
    void _show_status(const QString& status, const QString& detail = {});

    CaptureSession* _capture = nullptr;
    int _locked_string = -1;
    bool _compact = false;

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
