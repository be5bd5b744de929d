#pragma once

// A tiny standard MIDI file writer: one note for fluidsynth to render.

#include <cstdint>
#include <filesystem>
#include <vector>

namespace tonkelo::test {

struct MidiNote {
    int program = 24;          // GM program, 0 to 127
    int note = 40;             // MIDI note number, 0 to 127
    int velocity = 100;        // 1 to 127
    double bend_cents = 0.0;   // clamped to the default bend range of +-200 cents
    double seconds = 2.0;      // time from note on to note off
    double tail_seconds = 0.5; // time after note off before the end of the file
};

// A format-0 standard MIDI file on channel 0: program change, bend range set to
// +-2 semitones, pitch bend, note on, note off, and after the tail all sound
// off and the end of the track.
std::vector<std::uint8_t> midi_file(const MidiNote& note);
// Throws RenderError when the file cannot be written.
void write_midi_file(const std::filesystem::path& path, const MidiNote& note);

// Equal-tempered frequency of a MIDI note bent by `bend_cents` (A4 = note 69 = 440 Hz).
double midi_note_hz(int midi_note, double bend_cents = 0.0);

} // namespace tonkelo::test
