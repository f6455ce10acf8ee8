/*
 * Animates numeric properties of display objects over time. Starting a transition stores a record;
 * each update works out its elapsed time, reads the starting values once the delay is over, then
 * writes eased values until the end value is set and the completion callback runs. Records are
 * owned here, and handles and targets are held weakly, so a transition does not keep its object
 * alive. Ended records are only marked dead and are swept at the end of an update, which lets
 * callbacks start, cancel or pause transitions during a pass.
 */
#include "platform/anim/Transition.hpp"

#include "platform/core/Clock.hpp"
#include "platform/core/Errors.hpp"

#include <algorithm>

namespace platform {

namespace detail {
struct TransitionRecord {
    Transitions* owner = nullptr;
    std::weak_ptr<DisplayObject> target;
    TransitionParams params;
    // Both run parallel to params.values, index by index, and stay empty until the first step
    // after the delay.
    std::vector<double> start, end;
    double created = 0; ///< the clock's time when it was made
    double pausedAt = 0;
    // Milliseconds spent in finished pauses, subtracted from the elapsed time; a pause is added
    // only when it is resumed.
    double pausedTotal = 0;
    bool started = false;
    bool paused = false;
    bool dead = false;
};
} // namespace detail

namespace {
// An object that someone still holds but that has been removed counts as gone, so it is neither
// animated nor passed to a callback.
std::shared_ptr<DisplayObject> liveTarget(const detail::TransitionRecord& r) {
    auto t = r.target.lock();
    return t && !t->removed() ? t : nullptr;
}
// Matched through the live pointer: a new object at a dead one's address is not its heir.
bool isTarget(const detail::TransitionRecord& r, const DisplayObject* target) {
    auto t = r.target.lock();
    return t && t.get() == target;
}
} // namespace

bool TransitionHandle::active() const {
    auto r = record_.lock();
    return r && !r->dead;
}

bool TransitionHandle::cancel() const {
    auto r = record_.lock();
    return r && !r->dead && r->owner->cancelRecord(*r);
}

bool TransitionHandle::pause() const {
    auto r = record_.lock();
    return r && !r->dead && r->owner->pauseRecord(*r);
}

bool TransitionHandle::resume() const {
    auto r = record_.lock();
    return r && !r->dead && r->owner->resumeRecord(*r);
}

bool TransitionHandle::paused() const {
    auto r = record_.lock();
    return r && !r->dead && r->paused;
}

bool TransitionHandle::operator==(const TransitionHandle& other) const {
    return !record_.owner_before(other.record_) && !other.record_.owner_before(record_);
}

Transitions::Transitions() : clock_(&clock()) {}
Transitions::Transitions(const Clock& c) : clock_(&c) {}
Transitions::~Transitions() = default;

double Transitions::now() const {
    return clock_->nowMs();
}

TransitionHandle Transitions::to(const std::shared_ptr<DisplayObject>& target, TransitionParams params) {
    return add(target, std::move(params), false);
}

TransitionHandle Transitions::from(const std::shared_ptr<DisplayObject>& target, TransitionParams params) {
    return add(target, std::move(params), true);
}

TransitionHandle Transitions::add(const std::shared_ptr<DisplayObject>& target, TransitionParams params,
                                  bool from) {
    // A null target yields an empty handle, on which cancel, pause and resume simply return false.
    if (!target) return {};
    auto r = std::make_shared<detail::TransitionRecord>();
    r->owner = this;
    r->target = target;
    r->created = now();
    // Guarantees a callable easing, so the update can use it unchecked.
    if (!params.easing) params.easing = easing::linear;
    for (auto& pv : params.values)
        if (pv.property != Property::Alpha) target->setFixedInPlace(false); // it moves or changes size
    // A time of 0 is allowed: the first step is then already the last, and the division by the
    // time is never reached.
    params.time = std::max(0.0, params.time);
    params.delay = std::max(0.0, params.delay);
    // The jump happens here, even when a delay postpones the way back. With x at 100 and a delta
    // of -30, x is set to 70 and 100 is stored as the goal. The delta flag must then be cleared,
    // or the goal would be read as 70 + 100 = 170.
    if (from) {
        // The object jumps to the given values now and animates back to where it stood.
        std::vector<PropertyValue> back;
        for (auto& pv : params.values) {
            double current = target->get(pv.property);
            double jump = params.delta ? current + pv.value : pv.value;
            back.push_back({pv.property, current});
            target->set(pv.property, jump);
        }
        params.values = std::move(back);
        params.delta = false;
    }
    r->params = std::move(params);
    transitions_.push_back(r);
    return TransitionHandle(r);
}

// Marked dead before the callback runs, so a cancel from inside it returns false instead of
// recursing. The other callbacks are dropped along with what they captured. The result is true
// even when the target is gone and onCancel is skipped.
bool Transitions::cancelRecord(detail::TransitionRecord& r) {
    if (r.dead) return false;
    r.dead = true;
    auto cb = std::move(r.params.onCancel);
    r.params.onStart = r.params.onComplete = nullptr;
    if (auto t = liveTarget(r); t && cb) runGuarded("transition onCancel", [&] { cb(*t); });
    return true;
}

bool Transitions::pauseRecord(detail::TransitionRecord& r) {
    if (r.dead || r.paused) return false;
    r.paused = true;
    r.pausedAt = now();
    return true;
}

// Shifts the timeline by the length of the pause. Created at 0, paused at 400 and resumed at 900,
// a transition without delay has an elapsed time of 500 at clock time 1000. A pause during the
// delay stretches the delay in the same way.
bool Transitions::resumeRecord(detail::TransitionRecord& r) {
    if (r.dead || !r.paused) return false;
    r.paused = false;
    r.pausedTotal += now() - r.pausedAt;
    return true;
}

// Counts the records on which the operation took effect. The dead check is made just before each
// one, because an earlier callback may have ended it; transitions started by a callback are not in
// the snapshot and stay untouched.
template <class Pred, class Op> int Transitions::forEachMatching(Pred pred, Op op) {
    int n = 0;
    auto snapshot = transitions_; // callbacks may start or cancel transitions
    for (auto& r : snapshot)
        if (!r->dead && pred(*r) && op(*r)) ++n;
    return n;
}

// Goes through the handle to the record's own owner, so it works whichever instance it is called
// on.
bool Transitions::cancel(const TransitionHandle& h) {
    return h.cancel();
}
int Transitions::cancel(const std::string& tag) {
    return forEachMatching([&](auto& r) { return r.params.tag == tag; },
                           [&](auto& r) { return cancelRecord(r); });
}
// A null target matches nothing, since only a target that still exists is compared.
int Transitions::cancel(const DisplayObject* target) {
    return forEachMatching([&](auto& r) { return isTarget(r, target); },
                           [&](auto& r) { return cancelRecord(r); });
}
int Transitions::cancelAll() {
    return forEachMatching([](auto&) { return true; }, [&](auto& r) { return cancelRecord(r); });
}
bool Transitions::pause(const TransitionHandle& h) {
    return h.pause();
}
int Transitions::pause(const std::string& tag) {
    return forEachMatching([&](auto& r) { return r.params.tag == tag; },
                           [&](auto& r) { return pauseRecord(r); });
}
int Transitions::pause(const DisplayObject* target) {
    return forEachMatching([&](auto& r) { return isTarget(r, target); },
                           [&](auto& r) { return pauseRecord(r); });
}
int Transitions::pauseAll() {
    return forEachMatching([](auto&) { return true; }, [&](auto& r) { return pauseRecord(r); });
}
bool Transitions::resume(const TransitionHandle& h) {
    return h.resume();
}
int Transitions::resume(const std::string& tag) {
    return forEachMatching([&](auto& r) { return r.params.tag == tag; },
                           [&](auto& r) { return resumeRecord(r); });
}
int Transitions::resume(const DisplayObject* target) {
    return forEachMatching([&](auto& r) { return isTarget(r, target); },
                           [&](auto& r) { return resumeRecord(r); });
}
int Transitions::resumeAll() {
    return forEachMatching([](auto&) { return true; }, [&](auto& r) { return resumeRecord(r); });
}

// Steps each running transition once, at a single clock time taken up front. Transitions started
// by a callback during the pass are not in the snapshot and take their first step in the next
// update.
void Transitions::update() {
    const double t = now();
    auto snapshot = transitions_;
    for (auto& r : snapshot) {
        if (r->dead || r->paused) continue;
        auto target = liveTarget(*r);
        if (!target) {
            r->dead = true; // the object went away: end without a word
            continue;
        }
        const auto& p = r->params;
        // Created at 1000 with a delay of 200 and 300 spent paused, a transition has an elapsed
        // time of 100 at clock time 1600. A negative result means the delay is still running.
        double elapsed = t - r->created - r->pausedTotal - p.delay;
        if (elapsed < 0) continue;
        if (!r->started) {
            r->started = true;
            // Starting values are read now rather than at creation, so changes made to the object
            // during the delay are respected.
            for (auto& pv : p.values) {
                double s = target->get(pv.property);
                r->start.push_back(s);
                r->end.push_back(p.delta ? s + pv.value : pv.value);
            }
            if (p.onStart) {
                // Called through a copy, because cancelling from inside the callback clears the
                // stored function while it is running.
                auto cb = p.onStart;
                runGuarded("transition onStart", [&] { cb(*target); });
                // The callback may have cancelled the transition or removed the object; writing
                // values after that would be wrong.
                if (r->dead || !liveTarget(*r)) continue;
            }
        }
        // The last step writes the stored end value itself, so the result is exact whatever the
        // easing returns and however late the frame comes.
        bool done = elapsed >= p.time;
        double k = done ? 1.0 : p.easing(elapsed / p.time);
        for (std::size_t i = 0; i < p.values.size(); ++i)
            target->set(p.values[i].property, done ? r->end[i] : r->start[i] + (r->end[i] - r->start[i]) * k);
        if (done) {
            // Set before onComplete, so cancelling from inside it does nothing and onCancel cannot
            // follow a completion.
            r->dead = true;
            auto cb = std::move(r->params.onComplete);
            r->params.onCancel = nullptr;
            if (cb) runGuarded("transition onComplete", [&] { cb(*target); });
        }
    }
    std::erase_if(transitions_, [](auto& r) { return r->dead; });
}

std::size_t Transitions::count() const {
    return std::count_if(transitions_.begin(), transitions_.end(), [](auto& r) { return !r->dead; });
}

// Ends everything without running callbacks. Marking the records matters when an update still
// holds them in its snapshot: it then skips them.
void Transitions::clear() {
    for (auto& r : transitions_)
        r->dead = true;
    transitions_.clear();
}

Transitions& transitions() {
    static Transitions t;
    return t;
}

} // namespace platform
