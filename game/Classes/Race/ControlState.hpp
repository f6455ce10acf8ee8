#pragma once
#include "Classes/Race/Direction.hpp"

#include <functional>
#include <map>

namespace game::race {

/// The three race buttons.
enum class Button { Jump, Left, Right };

/// The touch controls' state: which direction buttons are held, by which touches, and the driving
/// direction the race reads every frame. A button counts as held while any touch holds it, so lifting
/// one of two fingers on "right" keeps driving right.
class ControlState {
  public:
    enum class Phase { Began, Moved, Ended, Cancelled };

    void setEnabled(bool enabled);
    bool enabled() const { return enabled_; }
    void setAutoDrive(bool enabled = false) { autodrive_ = enabled; }
    bool autodrive() const { return autodrive_; }
    Direction getDirection() const { return direction_; }
    void setDirection(Direction direction) { direction_ = direction; }
    void setJump(std::function<void()> action) { jump_ = std::move(action); }

    /// Result of a touch on a button.
    struct TouchResult {
        bool consumed = false;
        bool takeFocus = false;    ///< the button takes this touch's focus
        bool releaseFocus = false; ///< the touch's focus goes back
        bool pressed = false;      ///< shrink the button
        bool released = false;     ///< back to full size
    };
    /// A touch phase on a button; `touchId` is the finger.
    TouchResult touch(Button button, Phase phase, int touchId);
    /// True while some touch holds the button.
    bool held(Button button) const;
    /// Drops every held touch (the race stopped).
    void cleanup() { holders_.clear(); }

  private:
    bool enabled_ = false;
    bool autodrive_ = false;
    Direction direction_ = Direction::None;
    std::function<void()> jump_;
    std::map<int, Button> holders_; ///< touch id -> the button it holds
};

} // namespace game::race
