/*
 * Keeps race time by moving its own start stamp: resume adds the paused span to startTime_, so now
 * minus startTime_ needs no further correction. frame updates the time and ends tracking at the
 * first limit reached, and a finished clock keeps its last value.
 */
#include "Classes/Race/RaceClock.hpp"

#include <cmath>

namespace game::race {

void RaceClock::land(double now, double x, double y) {
    landed_ = true;
    paused_ = false;
    finished_ = false;
    tracked_ = true;
    framesIdled_ = 0;
    startTime_ = now;
    myTime_ = 0;
    xPrev_ = x;
    yPrev_ = y;
}

void RaceClock::pause(double now) {
    if (paused_) return;
    paused_ = true;
    pauseTime_ = now;
}

void RaceClock::resume(double now) {
    if (!paused_) return;
    paused_ = false;
    startTime_ += now - pauseTime_;
}

RaceClock::FrameEvent RaceClock::frame(double now, double x, double y) {
    FrameEvent ev = FrameEvent::None;
    if (finished_ || !landed_) {
        notePosition(x, y);
        return ev;
    }
    myTime_ = now - startTime_;
    if (tracked_ && myTime_ > kTimeBeforeIgnoreTracking) {
        tracked_ = false;
        ev = FrameEvent::TooSlow;
    }
    // Whole units are compared, so swaying between 10.2 and 10.8 counts as idle, while 10.9 to
    // 11.0 resets the count.
    if (tracked_ && std::floor(x) == std::floor(xPrev_) && std::floor(y) == std::floor(yPrev_)) {
        if (++framesIdled_ >= kFramesBeforeIdle) {
            tracked_ = false;
            ev = FrameEvent::Idling;
        }
    } else {
        framesIdled_ = 0;
    }
    notePosition(x, y);
    return ev;
}

void RaceClock::notePosition(double x, double y) {
    xPrev_ = x;
    yPrev_ = y;
}

} // namespace game::race
