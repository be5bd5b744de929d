/*
 * Writes and reads 32-bit float WAV files through a byte buffer that holds the whole file. Numbers
 * pass through put_le and get_le, so the byte order on disk does not depend on the machine.
 * Reading walks the chunks in whatever order they come, then checks what it found, and copies the
 * samples last. Failures on either side surface as RenderError with the path in the message.
 */
#include "wav_file.h"

#include "render_error.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace tonkelo::test {

namespace fs = std::filesystem;

namespace {

// Starts at the last byte, the most significant one: {0xe0, 0x01} gives 0x01e0 = 480. The result
// holds at most 4 bytes.
std::uint32_t get_le(const std::uint8_t* p, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        v = (v << 8) | p[i];
    }
    return v;
}

void put_le(std::vector<std::uint8_t>& out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
}

} // namespace

std::vector<float> Wav::mono() const {
    if (channels <= 1) {
        return samples;
    }
    std::vector<float> out(frames());
    for (std::size_t f = 0; f < out.size(); ++f) {
        // Summed in double, so the mean is rounded to float just once.
        double sum = 0.0;
        for (int c = 0; c < channels; ++c) {
            sum += samples[f * channels + c];
        }
        out[f] = static_cast<float>(sum / channels);
    }
    return out;
}

void write_wav_f32(const fs::path& path, const Wav& wav) {
    const auto channels = static_cast<std::uint32_t>(std::max(1, wav.channels));
    const auto rate = static_cast<std::uint32_t>(wav.rate);
    const auto data_bytes = static_cast<std::uint32_t>(wav.samples.size() * 4);
    std::vector<std::uint8_t> out{'R', 'I', 'F', 'F'};
    // The RIFF size leaves out its own 8-byte head: 4 for WAVE, 26 for fmt, 12 for fact and 8 +
    // data_bytes for data. 1000 mono samples give 4050 in a file of 4058 bytes. A chunk added or
    // resized below must be counted here too.
    put_le(out, 4 + (8 + 18) + (8 + 4) + (8 + data_bytes), 4);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    // 16 bytes of basic fields plus the 2-byte extension size, written as 0 at the end.
    put_le(out, 18, 4);
    put_le(out, 3, 2); // IEEE float
    put_le(out, channels, 2);
    put_le(out, rate, 4);
    put_le(out, rate * channels * 4, 4);
    put_le(out, channels * 4, 2);
    put_le(out, 32, 2);
    put_le(out, 0, 2);
    // For formats other than PCM, this chunk gives the length in frames, not in single samples.
    out.insert(out.end(), {'f', 'a', 'c', 't'});
    put_le(out, 4, 4);
    put_le(out, static_cast<std::uint32_t>(wav.frames()), 4);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    put_le(out, data_bytes, 4);
    for (float s : wav.samples) {
        std::uint32_t bits;
        std::memcpy(&bits, &s, 4);
        put_le(out, bits, 4);
    }
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    // A failed open leaves the stream in its fail state, so this one check reports that as well.
    if (!f) {
        throw RenderError("cannot write " + path.string());
    }
}

void write_wav_f32(const fs::path& path, std::span<const float> samples, int rate) {
    Wav w;
    w.rate = rate;
    w.channels = 1;
    w.samples.assign(samples.begin(), samples.end());
    write_wav_f32(path, w);
}

Wav read_wav(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened yields an empty string and is refused by the size check below.
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const std::size_t size = bytes.size();
    if (size < 12 || std::memcmp(p, "RIFF", 4) != 0 || std::memcmp(p + 8, "WAVE", 4) != 0) {
        throw RenderError(path.string() + ": not a RIFF WAVE file");
    }
    int format = 0, channels = 0, bits = 0;
    std::uint32_t rate = 0;
    const std::uint8_t* data = nullptr;
    std::size_t data_size = 0;
    std::size_t pos = 12;
    while (pos + 8 <= size) {
        const std::uint8_t* chunk = p + pos;
        std::size_t len = get_le(chunk + 4, 4);
        const std::size_t body = pos + 8;
        // The loop condition guarantees body <= size, so the subtraction cannot wrap.
        len = std::min(len, size - body); // streamed files may give a bogus length
        // The bit depth ends at byte 16 of the body, so a shorter fmt chunk is passed over.
        if (std::memcmp(chunk, "fmt ", 4) == 0 && len >= 16) {
            format = static_cast<int>(get_le(p + body, 2));
            channels = static_cast<int>(get_le(p + body + 2, 2));
            rate = get_le(p + body + 4, 4);
            bits = static_cast<int>(get_le(p + body + 14, 2));
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            data = p + body;
            data_size = len;
        }
        // Chunks are padded to an even length: one of 5 bytes takes up 6. Should pos go past the
        // end, the loop stops.
        pos = body + len + (len & 1);
    }
    if (data == nullptr || channels <= 0 || rate == 0) {
        throw RenderError(path.string() + ": no fmt or data chunk");
    }
    if (format != 3 || bits != 32) {
        throw RenderError(path.string() + ": not 32-bit float but format " +
                          std::to_string(format) + "/" + std::to_string(bits));
    }
    // Integer division drops a cut-off sample and then an incomplete frame: 30 bytes of stereo are
    // 7 samples, of which 6 are kept.
    const std::size_t count = data_size / 4 / channels * channels;
    Wav w;
    w.rate = static_cast<int>(rate);
    w.channels = channels;
    w.samples.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t u = get_le(data + 4 * i, 4);
        std::memcpy(&w.samples[i], &u, 4);
    }
    return w;
}

} // namespace tonkelo::test
