#pragma once

// Guitar notes rendered through fluidsynth with the General MIDI soundfont.

#include "midi_file.h"

#include <string>
#include <vector>

namespace tonkelo::test {

// The General MIDI soundfont: Debian's path, else Fedora's and Arch's.
std::string gm_soundfont();

// GM programs (0-based) of the guitar family: nylon, steel, jazz, clean, muted,
// overdriven, distortion.
inline constexpr int GM_GUITAR_FIRST = 24;
inline constexpr int GM_GUITAR_LAST = 30;
// MIDI notes of the open strings in standard tuning, lowest first.
inline constexpr int OPEN_STRING_NOTES[6] = {40, 45, 50, 55, 59, 64};

struct RenderOptions {
    bool reverb = true; // fluidsynth's own defaults
    bool chorus = true;
    double gain = 1.0;
};

// True when fluidsynth and the soundfont are installed.
bool guitar_render_available();

// Renders `note` with fluidsynth at the capture rate and returns it as mono
// float (the mean of the two channels), seconds + tail_seconds long at most.
// Throws RenderError when fluidsynth is missing or fails.
std::vector<float> render_midi(const MidiNote& note, const RenderOptions& options = {});

// Shorthand for a plucked open-string-like note: `seconds` of sounding note
// followed by its release.
std::vector<float> render_guitar(int program, int midi_note, double bend_cents, double seconds);

} // namespace tonkelo::test
