#pragma once
// The race's touch controls: jump at the bottom left, left and right at the bottom right, each with a
// tall invisible touch strip sized for small fingers.
#include "Classes/Race/ControlState.hpp"
#include "platform/display/DisplayObject.hpp"

#include <functional>
#include <memory>
#include <string>

namespace platform {
class Input;
}

namespace game {

class controller {
  public:
    /// Builds the controls for a content area of `width` x `height`; `levelId` above 1 makes the
    /// buttons nearly transparent. Touch focus goes through `input`.
    static std::shared_ptr<controller> create(double width, double height, int levelId,
                                              platform::Input& input);

    void setEnabled(bool enabled) { state_.setEnabled(enabled); }
    void setAutoDrive(bool enabled = false) { state_.setAutoDrive(enabled); }
    race::Direction getDirection() const { return state_.getDirection(); }
    void setDirection(race::Direction direction) { state_.setDirection(direction); }
    void setJump(std::function<void()> action) { state_.setJump(std::move(action)); }
    /// The race stopped: nothing is held any more.
    void cleanup() { state_.cleanup(); }

    /// The group holding the three buttons.
    const std::shared_ptr<platform::Group>& view() const { return view_; }
    race::ControlState& state() { return state_; }
    /// A button's group (its image and its strip), for tests: "jump", "left", "right".
    platform::Group* button(const std::string& id) const;

  private:
    controller() = default;
    std::shared_ptr<platform::Group> view_;
    std::shared_ptr<platform::Group> buttons_[3];
    race::ControlState state_;
};

} // namespace game
