#pragma once

#include <functional>

namespace tonkelo {

// Runs `paint` on a thread of Qt's global thread pool and waits for it; runs it
// here when no thread of the pool is free.
//
// Qt's raster engine splits every fill of 96 spans or more into parts for that
// pool and waits for them, a round trip through the pool per fill, unless it is
// already running on one of the pool's threads. A paint of many large fills into
// an image, such as a long antialiased stroke, so costs one round trip instead of
// one per fill, and gives the same pixels.
void paint_in_pool(const std::function<void()>& paint);

} // namespace tonkelo
