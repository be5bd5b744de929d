// tonkelo-detect: runs the pitch detector over raw samples from standard input,
// one line per capture block, for checking it on recordings:
//
//   sox take.wav -t f32 -c 1 -r 44100 - | tonkelo-detect

#include "audio/capture_format.h"
#include "pitch/pitch_detector.h"

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace {

using tonkelo::SAMPLE_RATE;
constexpr std::size_t BLOCK = tonkelo::BUFFER_FRAMES;

void usage(std::FILE* to) {
    std::fprintf(to,
                 "usage: tonkelo-detect < samples.f32\n"
                 "\n"
                 "Reads raw little-endian 32-bit float mono samples at %d Hz from standard\n"
                 "input, cuts them into consecutive blocks of %zu (a trailing partial block is\n"
                 "ignored) and prints for each block the detected pitch in hertz with four\n"
                 "decimals, or -1.0000 when the block has no pitch. For example:\n"
                 "\n"
                 "  sox take.wav -t f32 -c 1 -r %d - | tonkelo-detect\n",
                 SAMPLE_RATE, BLOCK, SAMPLE_RATE);
}

// Shifting the bytes into place gives the same value on a host of either byte order: 00 00 80 3f
// becomes 0x3f800000, which is 1.0f. The caller must supply four readable bytes.
float from_little_endian(const unsigned char* p) {
    std::uint32_t bits = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 |
                         std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
    float v;
    // Copies the bit pattern unchanged; an assignment would convert the integer's numeric value
    // instead.
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1) {
        const bool help = std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0;
        usage(help ? stdout : stderr);
        return 2;
    }
    // With a terminal on standard input the read below would sit waiting for typed bytes, so show
    // the usage instead.
    if (::isatty(STDIN_FILENO)) {
        usage(stderr);
        return 2;
    }
    std::vector<unsigned char> raw(BLOCK * 4);
    std::vector<float> block(BLOCK);
    tonkelo::PitchDetector detector(SAMPLE_RATE, BLOCK);
    for (;;) {
        std::size_t got = 0;
        // A short count is not yet taken as the end; only a zero count stops the filling, and it
        // can mean end of input or a read error.
        while (got < raw.size()) {
            const std::size_t r = std::fread(raw.data() + got, 1, raw.size() - got, stdin);
            if (r == 0) {
                break;
            }
            got += r;
        }
        if (got < raw.size()) {
            break; // end of input; a partial block is not read
        }
        // The raw bytes already have the layout of the floats here, and both buffers hold BLOCK *
        // 4 bytes, so one copy fills the block.
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(block.data(), raw.data(), raw.size());
        } else {
            for (std::size_t i = 0; i < BLOCK; ++i) {
                block[i] = from_little_endian(raw.data() + 4 * i);
            }
        }
        std::printf("%.4f\n", detector.detect(block));
    }
    // The loop ends the same way for end of input and for a failed read; only the stream's error
    // flag tells them apart.
    if (std::ferror(stdin)) {
        std::perror("tonkelo-detect: reading standard input");
        return 1;
    }
    // Results may still sit in the stdout buffer, so flush here to turn a failed write, such as on
    // a full disk, into exit status 1.
    return std::fflush(stdout) == 0 ? 0 : 1;
}
