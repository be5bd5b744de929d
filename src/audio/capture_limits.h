#pragma once

// Every time limit of capture, each watched in one place and each with one
// text for the user. A stalled sound server can hold any call into PortAudio
// for as long as it stands still; these decide how long anything waits.

namespace tonkelo {

// The worker's turn: how often its thread looks at the stop flag, the stream
// and the blocks.
inline constexpr int POLL_MS = 50;
// START: the first block may take this long, as a server resumes a suspended
// source before it hands out data, and a loaded one takes seconds. Watched by
// CaptureSession, as a worker held in opening its stream cannot watch itself.
inline constexpr int FIRST_BLOCK_MS = 5000;
// A running stream that delivers nothing for this long has stalled. Watched
// by the worker.
inline constexpr int STALL_MS = 1000;
// A stalled stream's check of its device: a server that is gone refuses at
// once, one that stalled never answers. Watched by the worker.
inline constexpr int PROBE_MS = 300;
// A stopped worker that is still inside PortAudio after this is held by a
// stalled server; it ends when the server answers again. Watched by
// CaptureSession, off the GUI thread's way.
inline constexpr int STOP_MS = 1000;
// The end of the program waits this long for threads still inside PortAudio
// before it ends the process without shutting anything down under them.
inline constexpr int EXIT_WAIT_MS = 500;

} // namespace tonkelo
