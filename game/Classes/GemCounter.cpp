/*
 * Works out where the gem counter stands and how its number runs, without drawing anything.
 * `update` sets a target and starts a run; the caller then repeats `step` until it returns true.
 */
#include "Classes/GemCounter.hpp"

#include "Configs/ResourcePaths.hpp"

#include <algorithm>

namespace game {

GemCounterLayout gemCounterLayout(double contentWidth, double insetTop, double insetRight, double boxWidth) {
    GemCounterLayout l;
    l.boxRight = contentWidth - insetRight / 3;
    l.boxTop = insetTop / 3 + 6.4;
    l.boxWidth = boxWidth;
    l.numberRight = l.boxRight - 4;
    l.centreY = l.boxTop + l.boxHeight / 2;
    // Half the icon plus a padding of 2 inside the box's left edge.
    l.iconX = l.boxRight - boxWidth + l.iconSize / 2 + 2;
    return l;
}

std::optional<std::string> GemCounterState::update(int gems, bool playSound) {
    // Measured from the shown value, not the old target, so an update during a run also counts
    // what was still to come.
    long long rise = static_cast<long long>(gems) - shown_;
    target_ = gems;
    animating_ = true;
    if (!playSound) return std::nullopt;
    if (rise >= 10) return paths::kMulticoin10Sound;
    if (rise >= 6) return paths::kMulticoin5Sound;
    return std::nullopt;
}

bool GemCounterState::step() {
    if (!animating_) return true;
    long long remainder = static_cast<long long>(target_) - shown_;
    // ceil(remainder / 12) in whole numbers, for either sign.
    long long add = remainder >= 0 ? (remainder + 11) / 12 : -((-remainder) / 12);
    long long next = shown_ + add;
    // From 50 to 20, `add` is -2 and 48 already passes this test, so a fall ends in one step.
    if (next >= target_) {
        shown_ = target_;
        animating_ = false;
        return true;
    }
    shown_ = static_cast<int>(next);
    return false;
}

double GemCounterState::widthFor(double numberWidth) {
    widest_ = std::max(widest_, numberWidth + 32);
    return std::max(kMinWidth, widest_);
}

} // namespace game
