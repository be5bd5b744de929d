#pragma once

#include <array>
#include <string_view>

namespace tonkelo {

// One open string of a tuning. The texts are string literals, so `data()` is
// NUL-terminated and lives as long as the program.
struct TuningRecord {
    std::string_view label; // scientific pitch notation, e.g. "E2"
    std::string_view note;  // letter on the string's button; "e" for the high E
    int octave;
    double freq; // target frequency of the open string, Hz
    int string;  // guitar string number, 1 = highest, 6 = lowest
};

// Lowest string first; the index is how the rest of the program names a string.
// The frequencies are the customary two-decimal values, not computed from A4.
inline constexpr std::array<TuningRecord, 6> STANDARD_TUNING{{
    {"E2", "E", 2, 82.41, 6},
    {"A2", "A", 2, 110.0, 5},
    {"D3", "D", 3, 146.83, 4},
    {"G3", "G", 3, 196.0, 3},
    {"B3", "B", 3, 246.94, 2},
    {"E4", "e", 4, 329.63, 1},
}};

inline constexpr std::array<std::string_view, 12> NOTE_NAMES{"C",  "C#", "D",  "D#", "E",  "F",
                                                             "F#", "G",  "G#", "A",  "A#", "B"};

struct NoteInfo {
    std::string_view name; // one of NOTE_NAMES; empty for a frequency that is not positive
    int octave;
    int cents; // -50 to +50 from the named note
};

struct StringChoice {
    int index; // row of STANDARD_TUNING, 0 to 5
    TuningRecord row;
};

// Names the equal-tempered note nearest to `freq` (A4 = 440 Hz). A frequency
// that is not a positive finite number gives {"", 0, 0}.
NoteInfo freq_to_note(double freq);

// The row at `locked` when it is 0 to 5; otherwise the row nearest to `freq` in
// octaves, the lower string winning a tie. A frequency that is not positive
// gives row 0.
StringChoice closest_string(double freq, int locked = -1);

// Deviation of `freq` from `target_freq` in whole cents, halves to even. Not
// limited in range; 0 when either frequency is not a positive finite number.
int cents_from_target(double freq, double target_freq);

} // namespace tonkelo
