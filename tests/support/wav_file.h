#pragma once

// WAV files of 32-bit float samples: what the tests play and what fluidsynth
// renders.

#include <cstddef>
#include <filesystem>
#include <span>
#include <vector>

namespace tonkelo::test {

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

// Reads an IEEE-float 32-bit WAV file. Throws RenderError on anything else.
Wav read_wav(const std::filesystem::path& path);

} // namespace tonkelo::test
