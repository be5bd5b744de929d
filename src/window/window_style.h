#pragma once

#include <QColor>
#include <QString>

// Style sheets and texts of the main window. A widget changes its look by
// having its whole sheet replaced with one of these.
namespace tonkelo::style {

inline const QString WINDOW_TITLE = QStringLiteral("🎸 Tonkelo");
inline const QString TITLE_TEXT = QStringLiteral("🎸  Tonkelo");
inline const QString START_TEXT = QStringLiteral("🎸  START — Włącz Gitarę");
inline const QString STOP_TEXT = QStringLiteral("⏹  STOP — Wyłącz Gitarę");
inline const QString STATUS_WAITING =
    QStringLiteral("Podłącz gitarę (Line-In / Interfejs USB) i kliknij 'Włącz Gitarę'");
inline const QString STATUS_RUNNING =
    QStringLiteral("Wykrywanie gitary aktywne... Uderz w strunę! 🎸");
inline const QString STATUS_STOPPED = QStringLiteral("Gitara wyłączona");
inline const QString STATUS_ERROR_PREFIX = QStringLiteral("❌ Błąd audio: ");
inline const QString NOTE_WAITING = QStringLiteral("—");
inline const QString FREQ_WAITING = QStringLiteral("— Hz");
inline const QString CENTS_WAITING = QStringLiteral("— ¢");
inline const QString BADGE_WAITING = QStringLiteral("CZEKA");
inline const QString AUTO_TEXT = QStringLiteral("● AUTO-DETECT");
inline const QString STRINGS_CAPTION =
    QStringLiteral("Struny (standard E) — kliknij aby zablokować:");
inline const QString WAVE_CAPTION = QStringLiteral("Sygnał audio:");

// Names and descriptions for assistive technology. The read-out labels keep
// their names and carry what they show as their description.
inline const QString A11Y_DEVICE_LIST = QStringLiteral("Wejście audio");
// Qt names a combo box on Linux by its current entry, so the description
// begins with the list's own name.
inline const QString A11Y_DEVICE_LIST_INFO = QStringLiteral(
    "Wejście audio, do którego podłączona jest gitara; zmiana działa od następnego START");
inline const QString A11Y_START_INFO =
    QStringLiteral("Włącza i wyłącza słuchanie wybranego wejścia");
inline const QString A11Y_STRING_INFO =
    QStringLiteral("Kliknij, aby zablokować tę strunę jako docelową albo ją odblokować");
inline const QString A11Y_METER = QStringLiteral("Miernik stroju");
inline const QString A11Y_METER_WAITING = QStringLiteral("Czeka na dźwięk");
inline const QString A11Y_NOTE = QStringLiteral("Nuta");
inline const QString A11Y_FREQ = QStringLiteral("Częstotliwość");
inline const QString A11Y_OCTAVE = QStringLiteral("Oktawa");
inline const QString A11Y_CENTS = QStringLiteral("Odchylenie");
inline const QString A11Y_BADGE = QStringLiteral("Ocena stroju");

// Vertical room of the window's layout. The full form is the window as it is
// designed; the compact one is for a screen too short to hold that, and gives
// up empty room only: no text, font, colour or widget size changes.
struct LayoutForm {
    int root_margin_v = 0;  // above the top bar and below START
    int root_spacing = 0;   // between top bar, card and START
    int card_margin_v = 0;  // inside the card, above and below its rows
    int card_spacing = 0;   // between the card's rows
    bool trim_note = false; // the note label only as tall as its capitals
};
inline constexpr LayoutForm FULL_LAYOUT{20, 14, 20, 12, false};
inline constexpr LayoutForm COMPACT_LAYOUT{6, 4, 6, 3, true};

QString window_sheet();
QString card_sheet();
QString start_button_sheet();
// The same with a ring that shows keyboard focus.
QString start_button_focus_sheet();
// The device list's own sheet while keyboard focus shows (the window's sheet
// styles it otherwise).
QString device_list_focus_sheet();
QString title_sheet();
QString status_dot_sheet(const QColor& color);
QString status_label_sheet();
QString note_sheet(const QColor& color);
QString freq_sheet();
QString octave_sheet();
QString cents_sheet(const QColor& color);
QString badge_sheet(const QString& background, const QColor& color);
QString badge_waiting_sheet();
QString divider_sheet();
QString caption_sheet();
QString lock_label_sheet(const QColor& color);

// The badge's look for a deviation in whole cents.
struct Verdict {
    QColor color;
    QString text;
    QString background; // an rgba(...) value for the badge sheet
    QString words;      // the verdict as a screen reader says it
};
Verdict verdict_for(int cents);

QString freq_text(double freq);
QString cents_text(int cents);
QString octave_text(int octave);
QString lock_text(int string_index);
// "Struna 6, E": the string's number and the letter its button shows.
QString string_button_name(int string_index);
// The meter's reading in words, for example "-12 centów, za nisko".
QString meter_description(int cents);

} // namespace tonkelo::style
