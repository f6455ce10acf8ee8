/*
 * Schedules callbacks against a clock and fires them from an update call. The scheduler owns the
 * records through shared pointers, while handles hold weak ones and pass their requests back to
 * the record's owner. Ending a timer only marks its record dead; the next update removes it from
 * the list, so callbacks can cancel timers while a pass is running.
 */
#include "platform/anim/Timer.hpp"

#include "platform/core/Clock.hpp"
#include "platform/core/Errors.hpp"

#include <algorithm>

namespace platform {

namespace detail {
struct TimerRecord {
    Timers* owner = nullptr;
    double delay = 0;
    // An absolute clock time, not a duration. It is stale while the timer is paused and is rebuilt
    // on resume.
    double due = 0;
    double remaining = 0; ///< while paused
    int iterations = 1;   ///< <= 0: forever
    int count = 0;
    // Start order, used to break ties between equal due times.
    std::uint64_t seq = 0;
    std::string tag;
    TimerCallback fn;
    bool paused = false;
    bool dead = false;
};
} // namespace detail

namespace {
// Frame times are multiples of 1000/60; a timer due at exactly a frame's time must fire on it.
constexpr double kDueSlackMs = 1e-6;
} // namespace

bool TimerHandle::active() const {
    auto r = record_.lock();
    return r && !r->dead;
}

bool TimerHandle::cancel() const {
    auto r = record_.lock();
    return r && !r->dead && r->owner->cancel(*this);
}

double TimerHandle::pause() const {
    auto r = record_.lock();
    return r && !r->dead ? r->owner->pause(*this) : -1;
}

double TimerHandle::resume() const {
    auto r = record_.lock();
    return r && !r->dead ? r->owner->resume(*this) : -1;
}

bool TimerHandle::paused() const {
    auto r = record_.lock();
    return r && !r->dead && r->paused;
}

std::string TimerHandle::tag() const {
    auto r = record_.lock();
    return r ? r->tag : std::string();
}

// Compares which record the handles share rather than its contents, so it still works after the
// record is gone. Two default handles are equal.
bool TimerHandle::operator==(const TimerHandle& other) const {
    return !record_.owner_before(other.record_) && !other.record_.owner_before(record_);
}

Timers::Timers() : clock_(&clock()) {}
Timers::Timers(const Clock& c) : clock_(&c) {}
Timers::~Timers() = default;

double Timers::now() const {
    return clock_->nowMs();
}

// A negative delay counts as 0. Even then the callback waits for an update, and when started from
// another timer's callback it waits for the following one, because the due list is already
// collected.
TimerHandle Timers::performWithDelay(double delayMs, TimerCallback fn, int iterations, std::string tag) {
    auto r = std::make_shared<detail::TimerRecord>();
    r->owner = this;
    r->delay = std::max(0.0, delayMs);
    r->due = now() + r->delay;
    r->iterations = iterations;
    r->seq = nextSeq_++;
    r->tag = std::move(tag);
    r->fn = std::move(fn);
    timers_.push_back(r);
    return TimerHandle(r);
}

void Timers::finish(detail::TimerRecord& r) {
    r.dead = true;
    r.fn = nullptr; // drops what the callback captured now, not when the record goes
}

bool Timers::cancel(const TimerHandle& handle) {
    auto r = handle.record_.lock();
    if (!r || r->dead || r->owner != this) return false;
    finish(*r);
    return true;
}

int Timers::cancel(const std::string& tag) {
    int n = 0;
    for (auto& r : timers_)
        if (!r->dead && r->tag == tag) finish(*r), ++n;
    return n;
}

int Timers::cancelAll() {
    int n = 0;
    for (auto& r : timers_)
        if (!r->dead) finish(*r), ++n;
    return n;
}

double Timers::pause(const TimerHandle& handle) {
    auto r = handle.record_.lock();
    if (!r || r->dead || r->paused || r->owner != this) return -1;
    r->paused = true;
    // Clamped so that an overdue timer reports 0; a negative value would look like the -1 of a
    // refused pause and be missed by the tag count.
    r->remaining = std::max(0.0, r->due - now());
    return r->remaining;
}

int Timers::pause(const std::string& tag) {
    int n = 0;
    for (auto& r : timers_)
        if (!r->dead && r->tag == tag && pause(TimerHandle(r)) >= 0) ++n;
    return n;
}

int Timers::pauseAll() {
    int n = 0;
    for (auto& r : timers_)
        if (!r->dead && pause(TimerHandle(r)) >= 0) ++n;
    return n;
}

// Time spent paused does not count. A timer due at 1000 and paused at 400 has 600 left; resumed at
// 5000, it is due at 5600.
double Timers::resume(const TimerHandle& handle) {
    auto r = handle.record_.lock();
    if (!r || r->dead || !r->paused || r->owner != this) return -1;
    r->paused = false;
    r->due = now() + r->remaining;
    return r->remaining;
}

int Timers::resume(const std::string& tag) {
    int n = 0;
    for (auto& r : timers_)
        if (!r->dead && r->tag == tag && resume(TimerHandle(r)) >= 0) ++n;
    return n;
}

int Timers::resumeAll() {
    int n = 0;
    for (auto& r : timers_)
        if (!r->dead && resume(TimerHandle(r)) >= 0) ++n;
    return n;
}

// Collects the due timers first, then calls them, so a callback may add timers without disturbing
// the loop. With a delay of 100, a timer due at 100 but fired at 116 is next due at 200, not 216.
// With a delay of 5, due at 5 and fired at 16, it is next due at 21, since 10 has already passed.
void Timers::update() {
    const double t = now();
    std::vector<std::shared_ptr<detail::TimerRecord>> due;
    for (auto& r : timers_)
        if (!r->dead && !r->paused && r->due <= t + kDueSlackMs) due.push_back(r);
    std::sort(due.begin(), due.end(),
              [](auto& a, auto& b) { return a->due != b->due ? a->due < b->due : a->seq < b->seq; });
    for (auto& r : due) {
        // An earlier callback this frame may have cancelled or paused it.
        if (r->dead || r->paused) continue;
        ++r->count;
        bool last = r->iterations > 0 && r->count >= r->iterations;
        // Keep the rhythm of the first due time; a delay shorter than a frame fires once a frame.
        r->due = r->due + r->delay > t + kDueSlackMs ? r->due + r->delay : t + r->delay;
        TimerEvent event{r->count, t, TimerHandle(r)};
        auto fn = r->fn; // the callback may cancel its own timer, which clears r->fn
        if (fn) runGuarded("timer callback", [&] { fn(event); });
        // Ended after the call, so the handle still reads as active inside the last callback.
        // Repeating this on a timer that cancelled itself does no harm.
        if (last) finish(*r);
    }
    std::erase_if(timers_, [](auto& r) { return r->dead; });
}

std::size_t Timers::count() const {
    return std::count_if(timers_.begin(), timers_.end(), [](auto& r) { return !r->dead; });
}

// Records are marked dead before the list is emptied, because an update in progress holds its own
// references and would otherwise still fire them.
void Timers::clear() {
    for (auto& r : timers_)
        finish(*r);
    timers_.clear();
}

Timers& timers() {
    static Timers t;
    return t;
}

} // namespace platform
