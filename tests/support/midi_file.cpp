/*
 * Builds a one-note MIDI file in memory and writes it to disk. midi_file collects the events in a
 * track buffer first, because the track's header has to state its length in bytes before the data.
 * Times become ticks, each counted from the event before. midi_note_hz stands apart and gives the
 * frequency that a note number and a bend amount to.
 */
#include "midi_file.h"

#include "render_error.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <initializer_list>

namespace tonkelo::test {

namespace {

// Highest byte first, as MIDI files want it: 480 in two bytes is 0x01 0xe0.
void put_be(std::vector<std::uint8_t>& out, std::uint32_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) {
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
}

// Seven bits to a byte, with the top bit set on all but the last. The groups come out lowest
// first, so they are stored and then written backwards: 480 = 3 * 128 + 96 becomes 0x83 0x60. Zero
// still yields one byte, and 32 bits need at most five.
void put_varlen(std::vector<std::uint8_t>& out, std::uint32_t v) {
    std::uint8_t tmp[5];
    int n = 0;
    do {
        tmp[n++] = static_cast<std::uint8_t>(v & 0x7f);
        v >>= 7;
    } while (v != 0);
    while (n > 1) {
        out.push_back(static_cast<std::uint8_t>(tmp[--n] | 0x80));
    }
    out.push_back(tmp[0]);
}

// A data byte must keep its top bit clear, or it would be read as a status byte.
int clamp7(int v) {
    return std::clamp(v, 0, 127);
}

// Ticks per quarter note with the default tempo of 120 bpm: 960 ticks a second.
constexpr int DIVISION = 480;
constexpr double TICKS_PER_SECOND = DIVISION * 2.0;

} // namespace

std::vector<std::uint8_t> midi_file(const MidiNote& note) {
    std::vector<std::uint8_t> track;
    auto event = [&](std::uint32_t delta, std::initializer_list<int> bytes) {
        put_varlen(track, delta);
        for (int b : bytes) {
            track.push_back(static_cast<std::uint8_t>(b));
        }
    };
    event(0, {0xff, 0x51, 0x03, 0x07, 0xa1, 0x20}); // 500000 us per quarter
    event(0, {0xc0, clamp7(note.program)});
    // Bend range +-2 semitones through RPN 0, then the null RPN.
    event(0, {0xb0, 101, 0});
    event(0, {0xb0, 100, 0});
    // Controllers 101 and 100 have selected the parameter; 6 sets its semitones and 38 its cents.
    event(0, {0xb0, 6, 2});
    event(0, {0xb0, 38, 0});
    event(0, {0xb0, 101, 127});
    event(0, {0xb0, 100, 127});
    const double bend = std::clamp(note.bend_cents, -200.0, 200.0);
    // 14 bits centred on 8192: +50 cents gives 8192 + 2048 = 10240, and -200 gives 0. +200 would
    // give 16384, one too many, hence the second clamp.
    const int value =
        std::clamp(8192 + static_cast<int>(std::lround(bend / 200.0 * 8192.0)), 0, 16383);
    // The low seven bits go first.
    event(0, {0xe0, value & 0x7f, value >> 7});
    // The velocity starts at 1 because a note on with velocity 0 means note off.
    event(0, {0x90, clamp7(note.note), std::clamp(note.velocity, 1, 127)});
    const auto on_ticks =
        static_cast<std::uint32_t>(std::lround(std::max(0.0, note.seconds) * TICKS_PER_SECOND));
    const auto tail_ticks = static_cast<std::uint32_t>(
        std::lround(std::max(0.0, note.tail_seconds) * TICKS_PER_SECOND));
    // 2 seconds are 1920 ticks after the note on; the tail then counts from here.
    event(on_ticks, {0x80, clamp7(note.note), 0});
    // All sound off, or fluidsynth goes on rendering the release for seconds.
    event(tail_ticks, {0xb0, 120, 0});
    event(0, {0xff, 0x2f, 0x00});

    std::vector<std::uint8_t> out{'M', 'T', 'h', 'd'};
    put_be(out, 6, 4);
    put_be(out, 0, 2); // format 0
    put_be(out, 1, 2); // one track
    put_be(out, DIVISION, 2);
    out.insert(out.end(), {'M', 'T', 'r', 'k'});
    put_be(out, static_cast<std::uint32_t>(track.size()), 4);
    out.insert(out.end(), track.begin(), track.end());
    return out;
}

void write_midi_file(const std::filesystem::path& path, const MidiNote& note) {
    const auto bytes = midi_file(note);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // A failed open makes the write fail too, so one check covers both.
    if (!out) {
        throw RenderError("cannot write " + path.string());
    }
}

double midi_note_hz(int midi_note, double bend_cents) {
    return 440.0 * std::exp2((midi_note - 69) / 12.0 + bend_cents / 1200.0);
}

} // namespace tonkelo::test
