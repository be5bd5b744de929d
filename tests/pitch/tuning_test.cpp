/*
 * Checks the tuning table, the note names and the three functions that read frequencies against
 * them: freq_to_note, closest_string and cents_from_target. The table is held to equal temperament
 * first, because the later closest_string tests take their expected rows from it. Most
 * expectations are worked numbers placed just on either side of a rounding edge or a border
 * between strings. Zero, negative and NaN input is tested as well, since these functions answer it
 * with a defined result.
 */
#include "pitch/tuning.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace tonkelo {
namespace {

TEST(StandardTuning, EachRowIsNamedAfterItsOwnNote) {
    for (const TuningRecord& row : STANDARD_TUNING) {
        SCOPED_TRACE(row.label);
        const NoteInfo got = freq_to_note(row.freq);
        // The table's rounding to two decimals must be too small to show: 82.41 Hz is less than
        // 0.1 cent from the tempered 82.407 Hz, so it still rounds to 0.
        EXPECT_EQ(got.cents, 0);
        EXPECT_EQ(got.octave, row.octave);
        EXPECT_EQ(std::string(got.name) + std::to_string(got.octave), row.label);
        // The button's letter is the note's, lower case only on the high E.
        const bool high_e = &row == &STANDARD_TUNING.back();
        EXPECT_EQ(row.note, high_e ? "e" : got.name);
        // The texts are handed to C APIs as they are.
        EXPECT_EQ(row.label.data()[row.label.size()], '\0');
        EXPECT_EQ(row.note.data()[row.note.size()], '\0');
    }
}

TEST(StandardTuning, RowsRunFromTheLowestStringUpInTwoDecimalHertz) {
    // The open strings of standard tuning, E2 A2 D3 G3 B3 E4, as MIDI notes.
    const int midi[] = {40, 45, 50, 55, 59, 64};
    ASSERT_EQ(STANDARD_TUNING.size(), 6u);
    for (std::size_t i = 0; i < STANDARD_TUNING.size(); ++i) {
        const TuningRecord& row = STANDARD_TUNING[i];
        SCOPED_TRACE(row.label);
        // Strings count down as the index goes up: row 0 is string 6 and row 5 is string 1.
        EXPECT_EQ(row.string, 6 - static_cast<int>(i));
        // Note 69 is A4, so note 40 lies 29 semitones below it: 440 * 2^(-29/12) is about 82.407
        // Hz.
        const double tempered = 440.0 * std::exp2((midi[i] - 69) / 12.0);
        EXPECT_NEAR(row.freq, tempered, 0.005);
        // A whole number of hundredths, apart from floating-point error. With the check above,
        // this pins each row to the tempered value rounded to two decimals.
        EXPECT_NEAR(row.freq * 100.0, std::round(row.freq * 100.0), 1e-9);
        if (i > 0) {
            EXPECT_GT(row.freq, STANDARD_TUNING[i - 1].freq);
        }
    }
}

TEST(NoteNames, RunUpFromCInSemitonesWithSharpsOnly) {
    // Walking up from C4 a semitone at a time names every entry in turn, all
    // in octave 4; a name is a natural letter or the one before it sharpened,
    // and there is no sharp after E and B.
    ASSERT_EQ(NOTE_NAMES.size(), 12u);
    for (std::size_t i = 0; i < 12; ++i) {
        // Entry 9 is A4 itself at 440 Hz; entry 0 is nine semitones lower, about 261.63 Hz.
        const NoteInfo got = freq_to_note(440.0 * std::exp2((double(i) - 9.0) / 12.0));
        EXPECT_EQ(got.name, NOTE_NAMES[i]);
        EXPECT_EQ(got.octave, 4);
        const std::string_view name = NOTE_NAMES[i];
        if (name.size() == 2) {
            EXPECT_EQ(name[1], '#');
            // Stops the test before i - 1 could wrap round at index 0.
            ASSERT_GT(i, 0u);
            EXPECT_EQ(NOTE_NAMES[i - 1], name.substr(0, 1));
            EXPECT_NE(name[0], 'E');
            EXPECT_NE(name[0], 'B');
        } else {
            EXPECT_EQ(name.size(), 1u);
        }
    }
    EXPECT_EQ(NOTE_NAMES[0], "C");
    EXPECT_EQ(NOTE_NAMES[9], "A");
}

TEST(FreqToNote, NamesNoteOctaveAndCents) {
    struct Case {
        double freq;
        const char* name;
        int octave;
        int cents;
    };
    // Worked for 100 Hz: 12 * log2(100 / 440) is about -25.65 semitones, so the nearest note is 26
    // below A4, which is G2, and the remaining 0.35 semitone is 35 cents sharp.
    const Case cases[] = {
        {440.0, "A", 4, 0},
        {261.63, "C", 4, 0},
        {27.5, "A", 0, 0},
        {100.0, "G", 2, 35},
        {1000.0, "B", 5, 21},
        // The octave number changes between B and C.
        {253.0, "B", 3, 42},
        {255.0, "C", 4, -44},
        {15.0, "B", -1, -49},
        // Far below: negative semitone counts still fold into 0..11.
        {440.0 / 1024.0, "A", -6, 0},
        {8.1758, "C", -1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.freq);
        const NoteInfo got = freq_to_note(c.freq);
        EXPECT_EQ(got.name, c.name);
        EXPECT_EQ(got.octave, c.octave);
        EXPECT_EQ(got.cents, c.cents);
    }
}

TEST(FreqToNote, CentsStayWithinHalfASemitone) {
    // Each step is about 1.2 cents, so every semitone in the range is sampled some 80 times and
    // the edges halfway between notes are closely approached.
    for (double f = 20.0; f < 5000.0; f *= 1.0007) {
        const NoteInfo got = freq_to_note(f);
        // Both -50 and 50 are allowed, as an offset just short of half a semitone rounds to a
        // whole 50 on either side.
        ASSERT_GE(got.cents, -50) << f;
        ASSERT_LE(got.cents, 50) << f;
    }
}

TEST(FreqToNote, FrequencyThatIsNotPositiveHasNoName) {
    // NaN fails every ordered comparison, so a plain "f <= 0" test would let it through. Infinity
    // is positive, yet it has no note either.
    for (double f : {0.0, -440.0, std::numeric_limits<double>::quiet_NaN(),
                     std::numeric_limits<double>::infinity()}) {
        const NoteInfo got = freq_to_note(f);
        // The empty name is what tells a caller that there is no note; the octave is left
        // unchecked here.
        EXPECT_TRUE(got.name.empty()) << f;
        EXPECT_EQ(got.cents, 0);
    }
}

TEST(ClosestString, ChoosesTheNearestStringInOctaves) {
    struct Case {
        double freq;
        int index;
    };
    // Neighbouring cases straddle the borders. 95.22 Hz already belongs to A2, though the
    // arithmetic middle of 82.41 and 110 is 96.205 Hz: distance is measured in octaves, not hertz.
    // Beyond either end of the table the end string is chosen.
    const Case cases[] = {
        {40.0, 0},   {82.41, 0},  {95.21, 0},  {95.22, 1},   {110.0, 1},   {127.08, 1},
        {127.09, 2}, {169.64, 2}, {169.65, 3}, {220.0, 3},   {220.001, 4}, {285.30, 4},
        {285.31, 5}, {329.63, 5}, {1000.0, 5}, {20000.0, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.freq);
        const StringChoice got = closest_string(c.freq);
        EXPECT_EQ(got.index, c.index);
        // The row returned must be the one the index points to, so that a caller may use either.
        EXPECT_EQ(got.row.label, STANDARD_TUNING[static_cast<std::size_t>(c.index)].label);
        EXPECT_EQ(got.row.freq, STANDARD_TUNING[static_cast<std::size_t>(c.index)].freq);
    }
}

TEST(ClosestString, BordersLieAtTheGeometricMeans) {
    const double borders[] = {95.2108, 127.0878, 169.6428, 220.0005, 285.3048};
    for (int i = 0; i < 5; ++i) {
        const double lo = STANDARD_TUNING[static_cast<std::size_t>(i)].freq;
        const double hi = STANDARD_TUNING[static_cast<std::size_t>(i) + 1].freq;
        // Equal distance in octaves means the mean of the logarithms, hence the square root of the
        // product: sqrt(82.41 * 110) is about 95.2108.
        const double border = std::sqrt(lo * hi);
        EXPECT_NEAR(border, borders[i], 5e-5);
        // The border itself is not tried, as rounding could decide it. A billionth to either side
        // is far below a cent but well above the precision of a double.
        EXPECT_EQ(closest_string(border * (1 - 1e-9)).index, i) << border;
        EXPECT_EQ(closest_string(border * (1 + 1e-9)).index, i + 1) << border;
    }
}

TEST(ClosestString, LockedStringWinsWhateverTheFrequency) {
    for (int locked = 0; locked < 6; ++locked) {
        for (double f : {40.0, 82.41, 146.83, 440.0, 1000.0}) {
            const StringChoice got = closest_string(f, locked);
            EXPECT_EQ(got.index, locked);
            EXPECT_EQ(got.row.string, STANDARD_TUNING[static_cast<std::size_t>(locked)].string);
        }
    }
    // The distance to a locked string is not folded into an octave: 440 Hz is nearly three times
    // the D3 of 146.83 Hz, an octave and a fifth above it.
    EXPECT_EQ(cents_from_target(440.0, closest_string(440.0, 2).row.freq), 1900);
}

TEST(ClosestString, IndexOutsideTheTableMeansAutomatic) {
    EXPECT_EQ(closest_string(440.0, -1).index, 5);
    EXPECT_EQ(closest_string(82.0, -7).index, 0);
    EXPECT_EQ(closest_string(82.0, 6).index, 0);
    // A frequency of zero or less has no logarithm to compare; the lowest string is the defined
    // answer.
    EXPECT_EQ(closest_string(0.0).index, 0);
    EXPECT_EQ(closest_string(-5.0).index, 0);
}

TEST(CentsFromTarget, SignedWholeCentsWithoutLimit) {
    struct Case {
        double freq, target;
        int cents;
    };
    // Results round to the nearest cent instead of being cut off: 81 against 82.41 is about -29.88
    // and gives -30.
    const Case cases[] = {
        {220.0, 196.0, 200},   {220.001, 246.94, -200}, {1000.0, 329.63, 1921},
        {440.0, 146.83, 1900}, {82.41, 82.41, 0},       {83.0, 82.41, 12},
        {81.0, 82.41, -30},    {40.0, 82.41, -1251},    {20000.0, 82.41, 9508},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cents_from_target(c.freq, c.target), c.cents) << c.freq << " vs " << c.target;
    }
}

TEST(CentsFromTarget, OctavesAreTwelveHundredForAnyFrequency) {
    // The extremes stay in range when doubled, and doubling a double is exact, so the ratio is
    // exactly 2 and no tolerance is needed.
    for (double f : {1e-300, 0.001, 1.0, 82.41, 329.63, 12345.678, 1e300}) {
        SCOPED_TRACE(f);
        EXPECT_EQ(cents_from_target(f, f), 0);
        EXPECT_EQ(cents_from_target(2 * f, f), 1200);
        EXPECT_EQ(cents_from_target(f, 2 * f), -1200);
    }
}

TEST(CentsFromTarget, FrequencyThatIsNotPositiveGivesZero) {
    EXPECT_EQ(cents_from_target(0.0, 82.41), 0);
    // The target is checked as well as the frequency, since it would otherwise be a zero divisor.
    EXPECT_EQ(cents_from_target(82.41, 0.0), 0);
    EXPECT_EQ(cents_from_target(-1.0, 82.41), 0);
    EXPECT_EQ(cents_from_target(std::numeric_limits<double>::quiet_NaN(), 82.41), 0);
}

} // namespace
} // namespace tonkelo
