#include "audio/portaudio_session.h"

#include "audio/audio_error.h"

#include <portaudio.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string_view>

#if __has_include(<dlfcn.h>)
#include <dlfcn.h>
#endif

namespace tonkelo {

namespace {

#if __has_include(<dlfcn.h>)

using AlsaErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
using JackPrinter = void (*)(const char*);

void alsa_quiet(const char*, int, const char*, int, const char*, ...) {}
void jack_quiet(const char*) {}

template <typename T> T loaded_symbol(const char* name) {
    return reinterpret_cast<T>(dlsym(RTLD_DEFAULT, name));
}

// One of JACK's printers, kept quiet while this lives. JACK has no getter, but
// exports the pointer it prints through; without it, nothing is touched, so
// that the printer can be put back.
class JackPrinterQuiet {
public:
    JackPrinterQuiet(const char* setter, const char* current)
        : _set(loaded_symbol<void (*)(JackPrinter)>(setter))
        , _current(loaded_symbol<JackPrinter*>(current)) {
        if (_set && _current) {
            _saved = *_current;
            _set(&jack_quiet);
        }
    }
    ~JackPrinterQuiet() {
        if (_set && _current) {
            _set(_saved);
        }
    }
    JackPrinterQuiet(const JackPrinterQuiet&) = delete;
    JackPrinterQuiet& operator=(const JackPrinterQuiet&) = delete;

private:
    void (*_set)(JackPrinter);
    JackPrinter* _current;
    JackPrinter _saved = nullptr;
};

// While it lives, ALSA and JACK, where PortAudio has loaded them, keep their
// chatter to themselves: PortAudio's start probes every device and sound
// server, each probe that fails prints lines that mean nothing to a user, and
// so does every call on a stream whose server went away. Afterwards their
// printers are as they were.
class LibraryChatterQuiet {
public:
    LibraryChatterQuiet()
        : _alsa_set(loaded_symbol<int (*)(AlsaErrorHandler)>("snd_lib_error_set_handler")) {
        if (_alsa_set) {
            _alsa_set(&alsa_quiet);
        }
    }
    ~LibraryChatterQuiet() {
        if (_alsa_set) {
            _alsa_set(nullptr); // ALSA's own printer
        }
    }
    LibraryChatterQuiet(const LibraryChatterQuiet&) = delete;
    LibraryChatterQuiet& operator=(const LibraryChatterQuiet&) = delete;

private:
    int (*_alsa_set)(AlsaErrorHandler);
    JackPrinterQuiet _jack_errors{"jack_set_error_function", "jack_error_callback"};
    JackPrinterQuiet _jack_info{"jack_set_info_function", "jack_info_callback"};
};

#else

struct LibraryChatterQuiet {};

#endif

#ifdef __GLIBC__

// PortAudio prints every failed check of its ALSA layer ("Expression '…'
// failed in '…', line: N") through stdio's stderr, about ten lines for a
// server that went away, and exports no way to turn that off. While it
// lives, stderr is a stream that passes every line on to the terminal but
// those; the program's own lines, Qt's among them, go through at once.
class PortAudioLinesQuiet {
public:
    PortAudioLinesQuiet() {
        cookie_io_functions_t io{};
        io.write = &PortAudioLinesQuiet::_write;
        _filtered = fopencookie(this, "w", io);
        if (!_filtered) {
            return;
        }
        std::setvbuf(_filtered, nullptr, _IOLBF, BUFSIZ);
        std::fflush(stderr);
        _terminal = stderr;
        stderr = _filtered;
    }
    ~PortAudioLinesQuiet() {
        if (_filtered) {
            stderr = _terminal;
            std::fclose(_filtered);
        }
    }
    PortAudioLinesQuiet(const PortAudioLinesQuiet&) = delete;
    PortAudioLinesQuiet& operator=(const PortAudioLinesQuiet&) = delete;

private:
    static bool is_portaudio_check(std::string_view line) {
        return line.starts_with("Expression '") &&
               line.find("' failed in '") != std::string_view::npos;
    }

    // Called with stdio's lock on the stream held, one call at a time.
    static ssize_t _write(void* cookie, const char* data, std::size_t size) {
        auto* self = static_cast<PortAudioLinesQuiet*>(cookie);
        std::size_t at = 0;
        while (at < size) {
            const void* newline = std::memchr(data + at, '\n', size - at);
            const std::size_t end =
                newline ? static_cast<std::size_t>(static_cast<const char*>(newline) - data) + 1
                        : size;
            const std::string_view piece(data + at, end - at);
            if (self->_at_line_start) {
                self->_dropping = is_portaudio_check(piece);
            }
            if (!self->_dropping) {
                std::fwrite(piece.data(), 1, piece.size(), self->_terminal);
            }
            self->_at_line_start = newline != nullptr;
            at = end;
        }
        std::fflush(self->_terminal);
        return static_cast<ssize_t>(size);
    }

    FILE* _filtered = nullptr;
    FILE* _terminal = nullptr;
    bool _at_line_start = true;
    bool _dropping = false;
};

#else

struct PortAudioLinesQuiet {};

#endif

struct Uses {
    std::mutex mutex;
    std::condition_variable ended;
    int count = 0;
};

Uses& uses() {
    static Uses shared;
    return shared;
}

} // namespace

class PortAudioSession::ChatterQuiet {
    LibraryChatterQuiet _libraries;
    PortAudioLinesQuiet _portaudio;
};

PortAudioSession::Use::Use() {
    const std::lock_guard lock(uses().mutex);
    ++uses().count;
}

PortAudioSession::Use::~Use() {
    {
        const std::lock_guard lock(uses().mutex);
        --uses().count;
    }
    uses().ended.notify_all();
}

bool PortAudioSession::in_use() {
    const std::lock_guard lock(uses().mutex);
    return uses().count > 0;
}

bool PortAudioSession::wait_until_unused(int wait_ms) {
    std::unique_lock lock(uses().mutex);
    return uses().ended.wait_for(lock, std::chrono::milliseconds(wait_ms),
                                 [] { return uses().count == 0; });
}

PortAudioSession::PortAudioSession()
    : _quiet(std::make_unique<ChatterQuiet>()) {
    PaError err = paNoError;
    {
        const Use use;
        err = Pa_Initialize();
    }
    if (err != paNoError) {
        _error = portaudio_error_text(err);
    }
}

PortAudioSession::~PortAudioSession() {
    // Terminating under a worker stuck on a stalled server would hang too, or
    // pull the library out from under it, and it may still print; the process
    // is ending anyway.
    if (in_use()) {
        // Kept for the rest of the process, for the threads still inside.
        [[maybe_unused]] static ChatterQuiet* kept = nullptr;
        kept = _quiet.release();
        return;
    }
    if (ok()) {
        Pa_Terminate();
    }
}

} // namespace tonkelo
