#pragma once

#include "app/splash_screen.h"

namespace tonkelo {

// Opens the splash's timer handlers so a test can step the timeline by hand.
// The real timers keep running but never fire while the test does not spin
// the event loop.
class SteppedSplash : public SplashScreen {
public:
    using SplashScreen::_fade_in_step;
    using SplashScreen::_fade_out_step;
    using SplashScreen::_progress_step;
    using SplashScreen::_start_fade_out;
    using SplashScreen::_string_step;

    void repeat(void (SteppedSplash::*step)(), int times) {
        for (int i = 0; i < times; ++i) {
            (this->*step)();
        }
    }
    void fade_in_fully() { repeat(&SteppedSplash::_fade_in_step, 23); }
};

} // namespace tonkelo
