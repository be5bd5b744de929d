#pragma once

// Helpers for tests and tools that need real-sounding guitar notes: a tiny
// standard MIDI file writer, rendering through fluidsynth with the GM
// soundfont, WAV reading and writing, synthetic tones, and a long-window pitch
// reference that does not share code with the detector.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace tonkelo::test {

inline constexpr int RENDER_RATE = 44100;
// The General MIDI soundfont: Debian's path, else Fedora's and Arch's.
std::string gm_soundfont();

// GM programs (0-based) of the guitar family: nylon, steel, jazz, clean, muted,
// overdriven, distortion.
inline constexpr int GM_GUITAR_FIRST = 24;
inline constexpr int GM_GUITAR_LAST = 30;
// MIDI notes of the open strings in standard tuning, lowest first.
inline constexpr int OPEN_STRING_NOTES[6] = {40, 45, 50, 55, 59, 64};

struct RenderError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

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
void write_midi_file(const std::filesystem::path& path, const MidiNote& note);

// Equal-tempered frequency of a MIDI note bent by `bend_cents` (A4 = note 69 = 440 Hz).
double midi_note_hz(int midi_note, double bend_cents = 0.0);

struct RenderOptions {
    bool reverb = true; // fluidsynth's own defaults
    bool chorus = true;
    double gain = 1.0;
};

// True when fluidsynth and the soundfont are installed.
bool guitar_render_available();

// Renders `note` with fluidsynth at RENDER_RATE and returns it as mono float
// (the mean of the two channels), seconds + tail_seconds long at most. Throws RenderError when
// fluidsynth is missing or fails.
std::vector<float> render_midi(const MidiNote& note, const RenderOptions& options = {});

// Shorthand for a plucked open-string-like note: `seconds` of sounding note
// followed by its release.
std::vector<float> render_guitar(int program, int midi_note, double bend_cents, double seconds);

struct Wav {
    int rate = 0;
    int channels = 0;
    std::vector<float> samples; // interleaved, full scale -1 to +1

    std::size_t frames() const { return channels > 0 ? samples.size() / channels : 0; }
    std::vector<float> mono() const; // mean of the channels
};

// Writes an IEEE-float 32-bit WAV file (mono for the first overload).
void write_wav_f32(const std::filesystem::path& path, std::span<const float> samples, int rate);
void write_wav_f32(const std::filesystem::path& path, const Wav& wav);

// Reads PCM 8/16/24/32-bit and IEEE float 32/64-bit WAV files, including
// WAVE_FORMAT_EXTENSIBLE. Throws RenderError on anything else.
Wav read_wav(const std::filesystem::path& path);

// x[i] = amplitude * sin(2 pi hz i / rate + phase)
std::vector<float> sine(double hz, double amplitude, std::size_t count, int rate = RENDER_RATE,
                        double phase = 0.0);

// Sum of harmonics: amplitudes[h - 1] is the peak amplitude of harmonic h, each
// starting at phase h * phase.
std::vector<float> harmonic_tone(double hz, std::span<const double> amplitudes, std::size_t count,
                                 int rate = RENDER_RATE, double phase = 0.0);

// Range [begin, end) of samples.
struct SampleRange {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t size() const { return end > begin ? end - begin : 0; }
};

// The sustain of a rendered note: from just after its loudest 2048-sample block
// (past the attack) to the last block still louder than `floor_ratio` of that
// peak and than `min_rms`.
SampleRange sustain_range(std::span<const float> samples, double floor_ratio = 0.1,
                          double min_rms = 0.02);

// Pitch of a steady periodic sound over its whole length: the normalised
// cross-correlation between the signal and itself shifted by one period is
// searched near `expected_hz` (within +-`search_cents`), computed in double over
// every sample, and its peak refined by a parabola. Returns -1.0 when no clear
// peak is found.
double reference_pitch(std::span<const float> samples, int rate, double expected_hz,
                       double search_cents = 100.0);

// Pitch of a decaying note over its whole length, each part weighing alike:
// the level is first flattened (divided by a smooth RMS envelope), then
// reference_pitch is taken. For a note whose pitch glides, this is close to
// the time average of its period.
double sustain_pitch(std::span<const float> samples, int rate, double expected_hz,
                     double search_cents = 100.0);

// Cents from `reference` to `hz`: 1200 log2(hz / reference), unrounded.
double cents_between(double hz, double reference);

} // namespace tonkelo::test
