#pragma once

namespace tonkelo {

class AudioStart;
class TerminationWatch;

// How long the start may take before the user is told it waits for the
// sound server.
inline constexpr int START_NOTICE_AFTER_MS = 2000;

// Runs the event loop until the audio start is done, so the GUI never
// blocks on it. Once it has taken `notice_after_ms`, a StartNotice says so.
// Returns true when the start is done, false when the user chose to quit
// first (the notice's button or close, or a request to end).
bool wait_for_start(AudioStart& start, const TerminationWatch* termination,
                    int notice_after_ms = START_NOTICE_AFTER_MS);

} // namespace tonkelo
