#include "platform/core/EventQueue.hpp"

#include "platform/core/Errors.hpp"

namespace platform {

void EventQueue::post(std::function<void()> fn) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(fn));
}

std::size_t EventQueue::drain() {
    std::vector<std::function<void()>> batch;
    {
        std::lock_guard lock(mutex_);
        batch.swap(queue_);
    }
    // One failing completion must not take the rest of the batch with it.
    for (auto& fn : batch)
        runGuarded("event queue callback", fn);
    return batch.size();
}

void EventQueue::clear() {
    std::lock_guard lock(mutex_);
    queue_.clear();
}

std::size_t EventQueue::pending() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

EventQueue& eventQueue() {
    // Never destroyed: a worker thread (the mixer's callback, a lookup) may still post while the
    // process's statics are torn down at exit.
    static EventQueue& q = *new EventQueue;
    return q;
}

} // namespace platform
