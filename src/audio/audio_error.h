#pragma once

#include <QMetaType>
#include <QString>

namespace tonkelo {

// What went wrong with the input, as the user is told about it. Faults while
// opening tell the user what to choose; faults of a running stream say what
// became of it.
enum class AudioFault {
    no_input,      // the chosen device is not there
    no_server,     // no input at all: no audio server was there when the program started
    device_busy,   // held by another program, or gone before it was opened
    bad_format,    // the device cannot record in the worker's format
    server_silent, // the audio server stopped answering (stalled, not gone)
    server_lost,   // the audio server went away under a running stream
    interrupted,   // the running stream died: the device went away
    runaway,       // blocks far faster than real time: a broken device
    other,
};

// The fault that a PortAudio error code stands for while opening a stream
// (`streaming` false) or from a stream that ran (`streaming` true).
AudioFault fault_for(int pa_error, bool streaming = false);

// The fault of a capture on a device PortAudio does not list: the default
// input when `default_input`, else a device chosen in the list. PortAudio
// lists the devices that a server offers as it starts, and with no server
// at all it has no default input.
AudioFault fault_for_missing_device(bool default_input);

// PortAudio's text for an error code, with the host API's detail when it has one.
QString portaudio_error_text(int pa_error);

} // namespace tonkelo

Q_DECLARE_METATYPE(tonkelo::AudioFault)
