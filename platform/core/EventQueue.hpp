#pragma once
#include <functional>
#include <mutex>
#include <vector>

namespace platform {

/// The single event queue. Worker threads (libcurl, the audio callback) hand their results over with
/// `post`; the app loop runs them on the event thread with `drain`, in the order they were posted.
class EventQueue {
  public:
    /// Queues a callback to run on the event thread. Safe from any thread.
    void post(std::function<void()> fn);
    /// Runs everything posted before this call (an exception in one becomes an unhandled-error event);
    /// returns how many ran. Event thread only.
    std::size_t drain();
    /// Drops everything queued (tests).
    void clear();
    std::size_t pending() const;

  private:
    mutable std::mutex mutex_;
    std::vector<std::function<void()>> queue_;
};

/// The process event queue.
EventQueue& eventQueue();

} // namespace platform
