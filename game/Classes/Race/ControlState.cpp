/*
 * Turns finger events on the race buttons into a map of held buttons and a driving direction. A
 * press replaces the direction at once; a release works it out again from the buttons still held,
 * while a jump press only fires its callback.
 */
#include "Classes/Race/ControlState.hpp"

namespace game::race {

void ControlState::setEnabled(bool enabled) {
    enabled_ = enabled;
    if (!enabled) holders_.clear();
}

bool ControlState::held(Button button) const {
    for (const auto& [id, b] : holders_)
        if (b == button) return true;
    return false;
}

ControlState::TouchResult ControlState::touch(Button button, Phase phase, int touchId) {
    TouchResult r;
    if (!enabled_) {
        direction_ = Direction::None;
        r.releaseFocus = true;
        return r;
    }
    r.consumed = true;
    if (phase == Phase::Began) {
        r.takeFocus = true;
        r.pressed = true;
        holders_[touchId] = button;
        if (button == Button::Jump) {
            if (jump_) jump_();
        } else {
            direction_ = button == Button::Left ? Direction::Left : Direction::Right;
        }
        return r;
    }
    if (phase != Phase::Ended && phase != Phase::Cancelled) return r;
    auto it = holders_.find(touchId);
    // A finger that slid here from another button, or whose hold was dropped by disabling, holds
    // nothing here, so its lift changes nothing.
    if (it == holders_.end() || it->second != button) return r;
    holders_.erase(it);
    r.releaseFocus = true;
    r.released = true;
    // With autodrive on, the last direction stays after the finger lifts.
    if (button == Button::Jump || autodrive_) return r;
    const bool left = held(Button::Left), right = held(Button::Right);
    if (left && right) return r; // both still held: the last press keeps the direction
    direction_ = left ? Direction::Left : right ? Direction::Right : Direction::None;
    return r;
}

} // namespace game::race
