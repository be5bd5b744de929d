#pragma once

#include <QString>

// The main window's own texts, as it shows them and as assistive technology
// reads them.
namespace tonkelo::text {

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
// The meter is named by what it reads; this says what it is.
inline const QString A11Y_METER_WAITING = QStringLiteral("Miernik stroju, czeka na dźwięk");
inline const QString A11Y_METER_INFO =
    QStringLiteral("Miernik stroju: odchylenie od struny docelowej, od minus 50 do plus 50 centów");
inline const QString A11Y_NOTE = QStringLiteral("Nuta");
inline const QString A11Y_FREQ = QStringLiteral("Częstotliwość");
inline const QString A11Y_OCTAVE = QStringLiteral("Oktawa");
inline const QString A11Y_CENTS = QStringLiteral("Odchylenie");
inline const QString A11Y_BADGE = QStringLiteral("Ocena stroju");

} // namespace tonkelo::text
