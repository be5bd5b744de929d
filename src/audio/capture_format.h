#pragma once

// The format the capture worker opens its input stream with, and so the one
// every block the detector sees in the program has: one channel of 32-bit
// floats at SAMPLE_RATE, BUFFER_FRAMES frames a block. Plain C++, so that
// tools and test helpers that work on such blocks share it.

namespace tonkelo {

inline constexpr int SAMPLE_RATE = 44100;
inline constexpr int BUFFER_FRAMES = 2048;

} // namespace tonkelo
