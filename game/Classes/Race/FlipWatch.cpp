#include "Classes/Race/FlipWatch.hpp"

#include <algorithm>
#include <cmath>

namespace game::race {

bool FlipWatch::tipped(double rotation) {
    return std::abs(std::remainder(rotation, 360.0)) > kTiltDegrees;
}

bool FlipWatch::update(double rotation, double now) {
    const double step = last_ < 0 ? 0 : std::clamp(now - last_, 0.0, kWindowMs);
    last_ = now;
    if (tipped(rotation) && step > 0) {
        spans_.push_back({now, step});
        total_ += step;
    }
    // Time tipped over long ago no longer counts: a car that rolled once and drove on is left alone.
    while (!spans_.empty() && spans_.front().end - spans_.front().length < now - kWindowMs) {
        Span& s = spans_.front();
        const double outside = std::min(s.length, now - kWindowMs - (s.end - s.length));
        s.length -= outside;
        total_ -= outside;
        if (s.length <= 1e-9) spans_.pop_front();
    }
    if (total_ + 1e-6 < kNeededMs) return false;
    clear();
    last_ = now;
    return true;
}

void FlipWatch::clear() {
    spans_.clear();
    total_ = 0;
    last_ = -1;
}

} // namespace game::race
