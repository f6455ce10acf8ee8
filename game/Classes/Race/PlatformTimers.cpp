/*
 * Runs each callback once on the platform's timers and keeps handles by id for cancelling.
 */
#include "Classes/Race/PlatformTimers.hpp"

namespace game::race {

PlatformTimers::~PlatformTimers() {
    // Pending callbacks capture `this`, so they must not fire after destruction.
    for (auto& [id, h] : handles_)
        h.cancel();
}

int PlatformTimers::start(double ms, std::function<void()> fn, const std::string& tag) {
    const int id = next_++;
    handles_[id] = timers_.performWithDelay(
        ms,
        [this, id, fn = std::move(fn)](const platform::TimerEvent&) {
            // Removed first, so `fn` can start or cancel timers without meeting its own spent
            // handle.
            handles_.erase(id);
            fn();
        },
        1, tag);
    // Forget handles of timers that ran out or were cancelled by tag.
    std::erase_if(handles_, [](const auto& kv) { return !kv.second.active(); });
    return id;
}

void PlatformTimers::cancel(int id) {
    auto it = handles_.find(id);
    if (it == handles_.end()) return;
    it->second.cancel();
    handles_.erase(it);
}

} // namespace game::race
