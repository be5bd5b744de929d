#pragma once

#include <QString>

// The read-out's texts for a result, as shown and as a screen reader says them.
namespace tonkelo::text {

QString freq_text(double freq);
QString cents_text(int cents);
QString octave_text(int octave);
QString lock_text(int string_index);
// "Struna 6, E": the string's number and the letter its button shows.
QString string_button_name(int string_index);
// The whole reading in words, for example "A, oktawa 2, minus 12 centów, za
// nisko"; `note` as freq_to_note names it.
QString spoken_reading(const QString& note, int octave, int cents);

} // namespace tonkelo::text
