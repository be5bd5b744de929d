#pragma once

#include <stdexcept>

namespace tonkelo::test {

// What the test helpers throw when a file or fluidsynth fails them.
struct RenderError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

} // namespace tonkelo::test
