/*
 * Holds one sum question and accepts a single answer to it: open() clears the flags and picks the
 * numbers, and the first press() or cancel() afterwards blocks any further one.
 */
#include "Widgets/ParentGate.hpp"

#include "platform/core/Random.hpp"

namespace game {

void ParentGate::open(bool debugDevice) {
    block_ = success_ = false;
    a_ = debugDevice ? 1 : static_cast<int>(platform::random().integer(1, 5));
    b_ = debugDevice ? 1 : static_cast<int>(platform::random().integer(1, 4));
}

bool ParentGate::press(int digit) {
    if (block_) return false;
    block_ = true;
    success_ = digit != kClose && digit == answer();
    return true;
}

bool ParentGate::cancel() {
    return press(kClose);
}

std::string ParentGate::question() const {
    return std::to_string(a_) + " + " + std::to_string(b_) + " = ?";
}

} // namespace game
