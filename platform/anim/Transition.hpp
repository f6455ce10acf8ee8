#pragma once
#include "platform/anim/Easing.hpp"
#include "platform/display/DisplayObject.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class Clock;
class Transitions;
namespace detail {
struct TransitionRecord;
}

/// A running transition. Reads as empty once it completed, was cancelled or lost its object.
class TransitionHandle {
  public:
    TransitionHandle() = default;

    /// True while the transition is scheduled (waiting for its delay, running or paused).
    bool active() const;
    /// Same as `active`.
    explicit operator bool() const { return active(); }
    /// Cancels it (onCancel runs); true when it was still running.
    bool cancel() const;
    /// Pauses it where it stands; true when it was running.
    bool pause() const;
    /// Resumes a paused transition; true when it was paused.
    bool resume() const;
    /// True while paused.
    bool paused() const;
    bool operator==(const TransitionHandle& other) const;

  private:
    friend class Transitions;
    explicit TransitionHandle(std::weak_ptr<detail::TransitionRecord> r) : record_(std::move(r)) {}
    std::weak_ptr<detail::TransitionRecord> record_;
};

/// One property and the value it goes to (or, with `delta`, the amount it changes by).
struct PropertyValue {
    Property property;
    double value;
};

/// Called with the transition's object, which is alive at that moment.
using TransitionCallback = std::function<void(DisplayObject&)>;

/// What a transition does. Defaults: 500 ms, no delay, linear.
struct TransitionParams {
    std::vector<PropertyValue> values{}; ///< the properties and their end values (or deltas)
    double time = 500;                   ///< milliseconds from start to end
    double delay = 0;                    ///< milliseconds before the start
    Easing easing{};                     ///< empty: linear
    bool delta = false;                  ///< values are amounts to add to the start values
    std::string tag{};                   ///< groups transitions for pause/resume/cancel
    TransitionCallback onStart{};        ///< when the delay has passed and the start values are read
    TransitionCallback onComplete{};     ///< after the end values are set
    TransitionCallback onCancel{};       ///< when cancelled while running or waiting
};

/// Transitions of display-object properties on the one clock. The object is held weakly: when it is
/// destroyed or removed from the tree, its transitions end silently (no callback runs).
class Transitions {
  public:
    /// Transitions on the process clock.
    Transitions();
    /// Transitions on a clock of the caller's (tests).
    explicit Transitions(const Clock& clock);
    /// Forgets every transition; handles read as empty.
    ~Transitions();
    Transitions(const Transitions&) = delete;
    Transitions& operator=(const Transitions&) = delete;

    /// Animates the object's properties from their values at the start to the params' values.
    TransitionHandle to(const std::shared_ptr<DisplayObject>& target, TransitionParams params);
    /// Sets the params' values at once and animates back to the values the object had.
    TransitionHandle from(const std::shared_ptr<DisplayObject>& target, TransitionParams params);

    /// Cancels one transition; true when it was running.
    bool cancel(const TransitionHandle& handle);
    /// Cancels every transition with the tag; returns how many.
    int cancel(const std::string& tag);
    /// Cancels every transition of the object; returns how many.
    int cancel(const DisplayObject* target);
    /// Cancels every transition.
    int cancelAll();
    /// Pauses one transition; true when it was running.
    bool pause(const TransitionHandle& handle);
    /// Pauses every transition with the tag; returns how many.
    int pause(const std::string& tag);
    /// Pauses every transition of the object; returns how many.
    int pause(const DisplayObject* target);
    /// Pauses every transition.
    int pauseAll();
    /// Resumes one paused transition; true when it was paused.
    bool resume(const TransitionHandle& handle);
    /// Resumes every paused transition with the tag; returns how many.
    int resume(const std::string& tag);
    /// Resumes every paused transition of the object; returns how many.
    int resume(const DisplayObject* target);
    /// Resumes every paused transition.
    int resumeAll();

    /// Advances every transition to the clock's current time and fires completions (loop step 3).
    void update();
    /// The number of scheduled transitions.
    std::size_t count() const;
    /// Forgets every transition without calling anything (tests, shutdown).
    void clear();

  private:
    friend class TransitionHandle;
    double now() const;
    TransitionHandle add(const std::shared_ptr<DisplayObject>& target, TransitionParams params, bool from);
    bool cancelRecord(detail::TransitionRecord& r);
    bool pauseRecord(detail::TransitionRecord& r);
    bool resumeRecord(detail::TransitionRecord& r);
    template <class Pred, class Op> int forEachMatching(Pred pred, Op op);
    const Clock* clock_;
    std::vector<std::shared_ptr<detail::TransitionRecord>> transitions_;
};

/// The process transitions the app loop updates.
Transitions& transitions();

} // namespace platform
