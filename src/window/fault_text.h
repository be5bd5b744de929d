#pragma once

#include "audio/audio_error.h"

#include <QString>

namespace tonkelo {

// A short Polish sentence saying what is wrong with the input and what to do;
// short enough for the status line of the narrowest window.
QString fault_sentence(AudioFault fault);

// `detail` (the audio library's own words, for a bug report) in brackets, as
// it follows a sentence.
QString bracketed(const QString& detail);

// The sentence, then the detail in brackets.
QString fault_text(AudioFault fault, const QString& detail);

} // namespace tonkelo
