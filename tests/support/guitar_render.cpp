#include "guitar_render.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <numbers>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tonkelo::test {

namespace fs = std::filesystem;

namespace {

void put_be(std::vector<std::uint8_t>& out, std::uint32_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) {
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
}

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

int clamp7(int v) {
    return std::clamp(v, 0, 127);
}

// Ticks per quarter note with the default tempo of 120 bpm: 960 ticks a second.
constexpr int DIVISION = 480;
constexpr double TICKS_PER_SECOND = DIVISION * 2.0;

struct TempDir {
    fs::path path;
    TempDir() {
        std::string tmpl = (fs::temp_directory_path() / "tonkelo-render.XXXXXX").string();
        if (::mkdtemp(tmpl.data()) == nullptr) {
            throw RenderError("cannot create a temporary directory: " +
                              std::string(std::strerror(errno)));
        }
        path = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
};

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs argv without a shell, its output going to `log`. Returns the exit status,
// or -1 when the program could not be started.
int run(const std::vector<std::string>& argv, const fs::path& log) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> args;
    for (const auto& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        return -1;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool on_path(const std::string& program) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) {
        return false;
    }
    std::string_view rest(path);
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        const auto dir = rest.substr(0, colon);
        if (!dir.empty() && ::access((fs::path(dir) / program).c_str(), X_OK) == 0) {
            return true;
        }
        if (colon == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(colon + 1);
    }
    return false;
}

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
    event(0, {0xb0, 6, 2});
    event(0, {0xb0, 38, 0});
    event(0, {0xb0, 101, 127});
    event(0, {0xb0, 100, 127});
    const double bend = std::clamp(note.bend_cents, -200.0, 200.0);
    const int value =
        std::clamp(8192 + static_cast<int>(std::lround(bend / 200.0 * 8192.0)), 0, 16383);
    event(0, {0xe0, value & 0x7f, value >> 7});
    event(0, {0x90, clamp7(note.note), std::clamp(note.velocity, 1, 127)});
    const auto on_ticks =
        static_cast<std::uint32_t>(std::lround(std::max(0.0, note.seconds) * TICKS_PER_SECOND));
    const auto tail_ticks = static_cast<std::uint32_t>(
        std::lround(std::max(0.0, note.tail_seconds) * TICKS_PER_SECOND));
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

void write_midi_file(const fs::path& path, const MidiNote& note) {
    const auto bytes = midi_file(note);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw RenderError("cannot write " + path.string());
    }
}

double midi_note_hz(int midi_note, double bend_cents) {
    return 440.0 * std::exp2((midi_note - 69) / 12.0 + bend_cents / 1200.0);
}

std::string gm_soundfont() {
    for (const char* path :
         {"/usr/share/sounds/sf2/FluidR3_GM.sf2", "/usr/share/soundfonts/FluidR3_GM.sf2"}) {
        if (fs::exists(path)) {
            return path;
        }
    }
    return "/usr/share/sounds/sf2/FluidR3_GM.sf2";
}

bool guitar_render_available() {
    return on_path("fluidsynth") && fs::exists(gm_soundfont());
}

std::vector<float> render_midi(const MidiNote& note, const RenderOptions& options) {
    if (!fs::exists(gm_soundfont())) {
        throw RenderError(std::string("soundfont missing: ") + gm_soundfont() +
                          " (install fluid-soundfont-gm)");
    }
    TempDir dir;
    const fs::path mid = dir.path / "note.mid";
    const fs::path wav = dir.path / "note.wav";
    const fs::path log = dir.path / "fluidsynth.log";
    write_midi_file(mid, note);
    char gain[32];
    std::snprintf(gain, sizeof gain, "%.3f", options.gain);
    const std::vector<std::string> argv{"fluidsynth",   "-n",
                                        "-i",           "-q",
                                        "-g",           gain,
                                        "-r",           std::to_string(RENDER_RATE),
                                        "-R",           options.reverb ? "1" : "0",
                                        "-C",           options.chorus ? "1" : "0",
                                        "-T",           "wav",
                                        "-O",           "float",
                                        "-F",           wav.string(),
                                        gm_soundfont(), mid.string()};
    const int rc = run(argv, log);
    if (rc != 0 || !fs::exists(wav)) {
        throw RenderError(rc == -1 ? "cannot run fluidsynth (install fluidsynth)"
                                   : "fluidsynth failed: " + slurp(log));
    }
    const Wav w = read_wav(wav);
    if (w.rate != RENDER_RATE) {
        throw RenderError("fluidsynth rendered at " + std::to_string(w.rate) + " Hz");
    }
    // fluidsynth renders until the last voice has died away, which for some
    // programs is many seconds after the end of the file.
    std::vector<float> out = w.mono();
    const auto wanted = static_cast<std::size_t>(std::lround(
        (std::max(0.0, note.seconds) + std::max(0.0, note.tail_seconds)) * RENDER_RATE));
    if (out.size() > wanted) {
        out.resize(wanted);
    }
    return out;
}

std::vector<float> render_guitar(int program, int midi_note, double bend_cents, double seconds) {
    MidiNote n;
    n.program = program;
    n.note = midi_note;
    n.bend_cents = bend_cents;
    n.seconds = seconds;
    return render_midi(n);
}

std::vector<float> Wav::mono() const {
    if (channels <= 1) {
        return samples;
    }
    std::vector<float> out(frames());
    for (std::size_t f = 0; f < out.size(); ++f) {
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
    put_le(out, 4 + (8 + 18) + (8 + 4) + (8 + data_bytes), 4);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put_le(out, 18, 4);
    put_le(out, 3, 2); // IEEE float
    put_le(out, channels, 2);
    put_le(out, rate, 4);
    put_le(out, rate * channels * 4, 4);
    put_le(out, channels * 4, 2);
    put_le(out, 32, 2);
    put_le(out, 0, 2);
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
    const std::string bytes = slurp(path);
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
        len = std::min(len, size - body); // streamed files may give a bogus length
        if (std::memcmp(chunk, "fmt ", 4) == 0 && len >= 16) {
            format = static_cast<int>(get_le(p + body, 2));
            channels = static_cast<int>(get_le(p + body + 2, 2));
            rate = get_le(p + body + 4, 4);
            bits = static_cast<int>(get_le(p + body + 14, 2));
            if (format == 0xfffe && len >= 26) {
                format = static_cast<int>(get_le(p + body + 24, 2));
            }
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            data = p + body;
            data_size = len;
        }
        pos = body + len + (len & 1);
    }
    if (data == nullptr || channels <= 0 || rate == 0) {
        throw RenderError(path.string() + ": no fmt or data chunk");
    }
    const bool is_float = format == 3 && (bits == 32 || bits == 64);
    const bool is_pcm = format == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    if (!is_float && !is_pcm) {
        throw RenderError(path.string() + ": unsupported sample format " + std::to_string(format) +
                          "/" + std::to_string(bits));
    }
    const std::size_t width = static_cast<std::size_t>(bits) / 8;
    const std::size_t count = data_size / width / channels * channels;
    Wav w;
    w.rate = static_cast<int>(rate);
    w.channels = channels;
    w.samples.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* s = data + i * width;
        float v = 0.0f;
        if (is_float && bits == 32) {
            const std::uint32_t u = get_le(s, 4);
            std::memcpy(&v, &u, 4);
        } else if (is_float) {
            std::uint64_t u = 0;
            for (int b = 7; b >= 0; --b) {
                u = (u << 8) | s[b];
            }
            double d;
            std::memcpy(&d, &u, 8);
            v = static_cast<float>(d);
        } else if (bits == 8) {
            v = static_cast<float>((static_cast<int>(s[0]) - 128) / 128.0);
        } else {
            // Sign-extend from the top byte.
            const std::uint32_t u = get_le(s, static_cast<int>(width)) << (32 - bits);
            std::int32_t sv;
            std::memcpy(&sv, &u, 4);
            v = static_cast<float>(sv / 2147483648.0);
        }
        w.samples[i] = v;
    }
    return w;
}

std::vector<float> sine(double hz, double amplitude, std::size_t count, int rate, double phase) {
    std::vector<float> out(count);
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = static_cast<float>(
            amplitude * std::sin(2.0 * std::numbers::pi * hz * double(i) / rate + phase));
    }
    return out;
}

std::vector<float> harmonic_tone(double hz, std::span<const double> amplitudes, std::size_t count,
                                 int rate, double phase) {
    std::vector<float> out(count);
    for (std::size_t i = 0; i < count; ++i) {
        double v = 0.0;
        for (std::size_t h = 1; h <= amplitudes.size(); ++h) {
            v += amplitudes[h - 1] *
                 std::sin(2.0 * std::numbers::pi * hz * double(h) * double(i) / rate +
                          double(h) * phase);
        }
        out[i] = static_cast<float>(v);
    }
    return out;
}

namespace {

// RMS of each whole window of `size` samples, in order; a trailing part is left out.
std::vector<double> window_rms(std::span<const float> samples, std::size_t size) {
    std::vector<double> rms(samples.size() / size);
    for (std::size_t w = 0; w < rms.size(); ++w) {
        double sum = 0.0;
        for (std::size_t i = 0; i < size; ++i) {
            const double x = samples[w * size + i];
            sum += x * x;
        }
        rms[w] = std::sqrt(sum / double(size));
    }
    return rms;
}

} // namespace

SampleRange sustain_range(std::span<const float> samples, double floor_ratio, double min_rms) {
    constexpr std::size_t BLOCK = 2048;
    const std::vector<double> rms = window_rms(samples, BLOCK);
    const std::size_t blocks = rms.size();
    if (blocks == 0) {
        return {};
    }
    const auto peak =
        static_cast<std::size_t>(std::max_element(rms.begin(), rms.end()) - rms.begin());
    const double floor = std::max(rms[peak] * floor_ratio, min_rms);
    std::size_t last = peak + 1;
    while (last < blocks && rms[last] >= floor) {
        ++last;
    }
    const std::size_t first = std::min(peak + 1, last);
    return {first * BLOCK, last * BLOCK};
}

double reference_pitch(std::span<const float> samples, int rate, double expected_hz,
                       double search_cents) {
    if (expected_hz <= 0.0 || rate <= 0) {
        return -1.0;
    }
    const double period = rate / expected_hz;
    const double spread = std::exp2(search_cents / 1200.0);
    const auto lo = static_cast<std::size_t>(std::max(1.0, std::floor(period / spread) - 1.0));
    const auto hi = static_cast<std::size_t>(std::ceil(period * spread) + 1.0);
    if (samples.size() < 4 * hi) {
        return -1.0;
    }
    // The same number of terms at every lag keeps the values comparable.
    const std::size_t terms = samples.size() - hi;
    std::vector<double> n(hi + 1, 0.0);
    for (std::size_t k = lo; k <= hi; ++k) {
        double cross = 0.0, energy = 0.0;
        for (std::size_t j = 0; j < terms; ++j) {
            const double a = samples[j], b = samples[j + k];
            cross += a * b;
            energy += a * a + b * b;
        }
        n[k] = energy > 0.0 ? 2.0 * cross / energy : 0.0;
    }
    std::size_t best = lo;
    for (std::size_t k = lo + 1; k <= hi; ++k) {
        if (n[k] > n[best]) {
            best = k;
        }
    }
    if (best == lo || best == hi || n[best] < 0.5) {
        return -1.0;
    }
    const double a = (n[best - 1] + n[best + 1] - 2.0 * n[best]) / 2.0;
    const double b = (n[best + 1] - n[best - 1]) / 2.0;
    const double offset = a != 0.0 ? -b / (2.0 * a) : 0.0;
    return rate / (double(best) + offset);
}

double sustain_pitch(std::span<const float> samples, int rate, double expected_hz,
                     double search_cents) {
    constexpr std::size_t HOP = 1024;
    const std::size_t hops = samples.size() / HOP;
    if (hops < 2) {
        return -1.0;
    }
    const std::vector<double> level = window_rms(samples, HOP);
    // Envelope between hop centres, linearly.
    std::vector<float> flat(hops * HOP);
    for (std::size_t i = 0; i < flat.size(); ++i) {
        const double pos = (double(i) - HOP / 2.0) / HOP;
        const double clamped = std::clamp(pos, 0.0, double(hops - 1));
        const auto lo = static_cast<std::size_t>(clamped);
        const std::size_t hi = std::min(lo + 1, hops - 1);
        const double env = level[lo] + (level[hi] - level[lo]) * (clamped - double(lo));
        flat[i] = env > 0.0 ? static_cast<float>(samples[i] / env) : 0.0f;
    }
    return reference_pitch(flat, rate, expected_hz, search_cents);
}

double cents_between(double hz, double reference) {
    return 1200.0 * std::log2(hz / reference);
}

} // namespace tonkelo::test
