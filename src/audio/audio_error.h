#pragma once

#include <QString>

namespace tonkelo {

// What went wrong with the input, in the terms the user is told about it.
enum class AudioFault {
    no_input,      // no such device, or no default input device
    server_silent, // the audio server stopped answering
    device_lost,   // the stream died: the device went away, or the server
    device_busy,   // held by another program, or not there any more
    bad_format,    // the device cannot record in the worker's format
    other,
};

// The fault that a PortAudio error code stands for.
AudioFault fault_for(int pa_error);

// A short Polish sentence saying what is wrong and what to do, then `detail`
// (the audio library's own words, for a bug report) in brackets.
QString fault_message(AudioFault fault, const QString& detail);

// PortAudio's text for an error code, with the host API's detail when it has one.
QString portaudio_error_text(int pa_error);

// fault_message(fault_for(pa_error), portaudio_error_text(pa_error)).
QString portaudio_fault_message(int pa_error);

} // namespace tonkelo
