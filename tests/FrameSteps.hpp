#pragma once
// The one way tests move time by hand: the clock a frame at a time, each frame's services run by
// the same call the app loop makes (timers, transitions, scenes, frame listeners, physics, network).
#include "platform/core/App.hpp"
#include "platform/core/Clock.hpp"

namespace frames {

/// Runs frames until the clock reads at least `ms`.
inline void runTo(double ms) {
    while (platform::clock().nowMs() + 1e-9 < ms) {
        platform::clock().advanceFrame();
        platform::app().stepServices();
    }
}
/// Runs frames for `ms` more.
inline void runFor(double ms) {
    runTo(platform::clock().nowMs() + ms);
}
/// Runs `n` frames.
inline void run(int n) {
    for (int i = 0; i < n; ++i) {
        platform::clock().advanceFrame();
        platform::app().stepServices();
    }
}

} // namespace frames
