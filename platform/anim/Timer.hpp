#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class Clock;
class Timers;
namespace detail {
struct TimerRecord;
}

/// A running timer. Reads as empty once the timer has run its last iteration or was cancelled.
class TimerHandle {
  public:
    TimerHandle() = default;

    /// True while the timer is scheduled (paused counts as scheduled).
    bool active() const;
    /// Same as `active`.
    explicit operator bool() const { return active(); }
    /// Cancels the timer; true when it was still running. Safe from inside its own callback.
    bool cancel() const;
    /// Pauses the timer; returns the milliseconds that were left, or -1 when empty or already paused.
    double pause() const;
    /// Resumes a paused timer; returns the milliseconds left, or -1 when empty or not paused.
    double resume() const;
    /// True while paused.
    bool paused() const;
    /// The tag the timer was started with.
    std::string tag() const;
    bool operator==(const TimerHandle& other) const;

  private:
    friend class Timers;
    explicit TimerHandle(std::weak_ptr<detail::TimerRecord> r) : record_(std::move(r)) {}
    std::weak_ptr<detail::TimerRecord> record_;
};

/// What a timer callback receives.
struct TimerEvent {
    int count = 0;      ///< this call's number, from 1
    double time = 0;    ///< the clock's time of the call, milliseconds
    TimerHandle source; ///< the timer itself (cancel it from here to stop a repeating timer)
};

using TimerCallback = std::function<void(const TimerEvent&)>;

/// Timers on the one clock. `update` runs on every frame after input, and fires the timers that are
/// due in the order they fell due (ties in the order they were started), each at most once a frame.
class Timers {
  public:
    /// Timers on the process clock.
    Timers();
    /// Timers on a clock of the caller's (tests).
    explicit Timers(const Clock& clock);
    /// Forgets every timer; handles read as empty.
    ~Timers();
    Timers(const Timers&) = delete;
    Timers& operator=(const Timers&) = delete;

    /// Calls `fn` after `delayMs`, `iterations` times (0 or -1: until cancelled); `tag` groups timers.
    TimerHandle performWithDelay(double delayMs, TimerCallback fn, int iterations = 1, std::string tag = {});

    /// Cancels one timer; true when it was running.
    bool cancel(const TimerHandle& handle);
    /// Cancels every timer with the tag; returns how many.
    int cancel(const std::string& tag);
    /// Cancels every timer.
    int cancelAll();
    /// Pauses one timer; the milliseconds left, or -1.
    double pause(const TimerHandle& handle);
    /// Pauses every running timer with the tag; returns how many.
    int pause(const std::string& tag);
    /// Pauses every running timer.
    int pauseAll();
    /// Resumes one paused timer; the milliseconds left, or -1.
    double resume(const TimerHandle& handle);
    /// Resumes every paused timer with the tag; returns how many.
    int resume(const std::string& tag);
    /// Resumes every paused timer.
    int resumeAll();

    /// Fires what is due at the clock's current time (the app loop's step 2).
    void update();
    /// The number of scheduled timers, paused ones included.
    std::size_t count() const;
    /// Forgets every timer without calling anything (tests, shutdown).
    void clear();

  private:
    friend class TimerHandle;
    double now() const;
    void finish(detail::TimerRecord& r);
    const Clock* clock_;
    std::vector<std::shared_ptr<detail::TimerRecord>> timers_;
    std::uint64_t nextSeq_ = 0;
};

/// The process timers the app loop updates.
Timers& timers();

} // namespace platform
