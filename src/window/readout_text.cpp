/*
 * Turns pitch results and string indexes into the Polish texts that the window shows or a screen
 * reader says. The string texts look up their row in STANDARD_TUNING, while the spoken reading
 * joins note, octave, cents and verdict into one sentence.
 */
#include "window/readout_text.h"

#include "pitch/tuning.h"
#include "window/polish_plural.h"
#include "window/verdict.h"

#include <cstdlib>

namespace tonkelo::text {

namespace {

// The index must be a real row: the window's -1 for no lock would become a huge unsigned number
// here.
const TuningRecord& row_of(int string_index) {
    return STANDARD_TUNING.at(static_cast<std::size_t>(string_index));
}

// A sharp as Polish musicians say it: "G#" is "Gis". A speech synthesiser
// would read the sign as a hash.
QString spoken_note(const QString& note) {
    if (note.size() == 2 && note.back() == u'#') {
        return note.front() + QStringLiteral("is");
    }
    return note;
}

// The sign is said as a word, so the digits come from the magnitude; 0 has no sign and gives "0
// centów".
QString spoken_cents(int cents) {
    const QString sign = cents < 0   ? QStringLiteral("minus ")
                         : cents > 0 ? QStringLiteral("plus ")
                                     : QString();
    return sign + QString::number(std::abs(cents)) + u' ' +
           polish_plural(cents, QStringLiteral("cent"), QStringLiteral("centy"),
                         QStringLiteral("centów"));
}

} // namespace

QString freq_text(double freq) {
    return QString::asprintf("%.1f Hz", freq);
}

// The plus flag signs zero too: 0 gives "+0 ¢".
QString cents_text(int cents) {
    return QString::asprintf("%+d ¢", cents);
}

QString octave_text(int octave) {
    return QStringLiteral("Oktawa %1").arg(octave);
}

QString lock_text(int string_index) {
    const TuningRecord& row = row_of(string_index);
    return QStringLiteral("🔒 ZABLOKOWANO: Struna %1 (%2)")
        .arg(row.string)
        .arg(QString::fromUtf8(row.label));
}

QString string_button_name(int string_index) {
    const TuningRecord& row = row_of(string_index);
    return QStringLiteral("Struna %1, %2").arg(row.string).arg(QString::fromUtf8(row.note));
}

QString spoken_reading(const QString& note, int octave, int cents) {
    // Each arg() fills the lowest marker left, so the calls must keep the sentence's order.
    return QStringLiteral("%1, oktawa %2, %3, %4")
        .arg(spoken_note(note))
        .arg(octave)
        .arg(spoken_cents(cents), verdict_for(cents).words);
}

} // namespace tonkelo::text
