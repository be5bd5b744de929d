#include "audio/portaudio_session.h"

#include "audio/audio_error.h"

#include <portaudio.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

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

class PortAudioSession::ChatterQuiet : public LibraryChatterQuiet {};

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
    // pull the library out from under it; the process is ending anyway.
    if (ok() && !in_use()) {
        Pa_Terminate();
    }
}

} // namespace tonkelo
