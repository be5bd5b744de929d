/*
 * Turns a MidiNote into mono samples by running fluidsynth as a child process. render_midi writes
 * the note as a MIDI file into a temporary directory, has fluidsynth render it to a float WAV,
 * reads that back and cuts it to the length asked for. The MIDI file, the WAV and the log live
 * only as long as the TempDir in that call, which also removes them when an error is thrown.
 * render_guitar only fills in a note and passes it on, while guitar_render_available tells
 * beforehand whether the program and the soundfont are there.
 */
#include "guitar_render.h"

#include "audio/capture_format.h"
#include "render_error.h"
#include "wav_file.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program; run() hands the environment on to the child.
extern char** environ;

namespace tonkelo::test {

namespace fs = std::filesystem;

namespace {

// Owns a fresh directory and deletes it with all its contents. Copying is ruled out because two
// owners would remove the same directory.
class TempDir {
public:
    TempDir() {
        std::string tmpl = (fs::temp_directory_path() / "tonkelo-render.XXXXXX").string();
        // mkdtemp replaces the X's in place, so it needs a writable string, and tmpl holds the
        // real name afterwards.
        if (::mkdtemp(tmpl.data()) == nullptr) {
            throw RenderError("cannot create a temporary directory: " +
                              std::string(std::strerror(errno)));
        }
        _path = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        // The error_code form reports a failed removal without throwing; an exception leaving a
        // destructor would end the program.
        fs::remove_all(_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const fs::path& path() const { return _path; }

private:
    fs::path _path;
};

// A file that cannot be opened reads as an empty string, so an error message can be built from a
// log that was never written.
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
    // Must follow the opening of descriptor 1. Sharing it gives both streams one file offset, so
    // errors and normal output do not overwrite each other.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> args;
    for (const auto& a : argv) {
        // The pointers borrow argv's strings, which must outlive the spawn. The cast only fits the
        // C signature.
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    pid_t pid = 0;
    // Searches PATH for the program and returns the error number itself instead of setting errno.
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        return -1;
    }
    int status = 0;
    // A signal can interrupt the wait; trying again keeps the child from being left unreaped.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    // A child ended by a signal has no exit status and also gives -1.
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
        // On the last entry colon is npos, and substr then takes all that is left.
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

} // namespace

// Falls back to the first path even when neither file exists, so callers must check for it
// themselves; render_midi uses the name in its message.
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
    const fs::path mid = dir.path() / "note.mid";
    const fs::path wav = dir.path() / "note.wav";
    const fs::path log = dir.path() / "fluidsynth.log";
    write_midi_file(mid, note);
    char gain[32];
    std::snprintf(gain, sizeof gain, "%.3f", options.gain);
    // -n and -i keep fluidsynth from opening a MIDI input or its command shell, so it ends by
    // itself; -F renders into the file instead of playing.
    const std::vector<std::string> argv{"fluidsynth",   "-n",
                                        "-i",           "-q",
                                        "-g",           gain,
                                        "-r",           std::to_string(SAMPLE_RATE),
                                        "-R",           options.reverb ? "1" : "0",
                                        "-C",           options.chorus ? "1" : "0",
                                        "-T",           "wav",
                                        "-O",           "float",
                                        "-F",           wav.string(),
                                        gm_soundfont(), mid.string()};
    const int rc = run(argv, log);
    // An exit status of 0 alone does not prove that a file was written.
    if (rc != 0 || !fs::exists(wav)) {
        throw RenderError(rc == -1 ? "cannot run fluidsynth (install fluidsynth)"
                                   : "fluidsynth failed: " + slurp(log));
    }
    const Wav w = read_wav(wav);
    // The length below is counted at SAMPLE_RATE, and samples at another rate would read as
    // another pitch.
    if (w.rate != SAMPLE_RATE) {
        throw RenderError("fluidsynth rendered at " + std::to_string(w.rate) + " Hz");
    }
    // fluidsynth renders until the last voice has died away, which for some
    // programs is many seconds after the end of the file.
    std::vector<float> out = w.mono();
    // With MidiNote's defaults this is 2.0 + 0.5 = 2.5 seconds of samples. Negative times count as
    // 0, and a shorter render is not padded.
    const auto wanted = static_cast<std::size_t>(std::lround(
        (std::max(0.0, note.seconds) + std::max(0.0, note.tail_seconds)) * SAMPLE_RATE));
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

} // namespace tonkelo::test
