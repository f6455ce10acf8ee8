/*
 * Keeps the process's game time, moving it by whole frames or by free amounts unless suspended,
 * and reads the system time only for the launch epoch.
 */
#include "platform/core/Clock.hpp"

#include <chrono>

namespace platform {

double systemEpochSeconds() {
    using namespace std::chrono;
    return duration_cast<duration<double>>(system_clock::now().time_since_epoch()).count();
}

Clock::Clock() : startEpoch_(systemEpochSeconds()) {}

void Clock::advanceFrame() {
    if (suspended_) return;
    ++frame_;
    // Multiplying avoids accumulated rounding and snaps to the frame grid: after `advance(20)`,
    // frame 1, the next frame lands on 33.33, not 36.67.
    nowMs_ = frame_ * kFrameMs;
}

void Clock::advance(double ms) {
    if (suspended_) return;
    nowMs_ += ms;
    frame_ = static_cast<std::uint64_t>(nowMs_ / kFrameMs);
}

void Clock::reset() {
    nowMs_ = 0;
    frame_ = 0;
    suspended_ = false;
    startEpoch_ = systemEpochSeconds();
}

Clock& clock() {
    static Clock c;
    return c;
}

} // namespace platform
