#pragma once
// Stand-in for the rating prompt until it is built: it has the prompt's interface, draws nothing and
// closes as soon as it is shown, so a screen that offers it goes on as after a "later".
#include "platform/anim/Timer.hpp"
#include "platform/display/DisplayObject.hpp"

#include <functional>

namespace game {

class RatingPopup {
  public:
    /// Builds the prompt into `parent`, waiting off screen.
    void create(platform::Group* parent);
    /// Shows it; the stand-in closes at once.
    void show(bool animate);
    /// Runs when the prompt has closed.
    void setOnCloseCallback(std::function<void()> callback) { onClose_ = std::move(callback); }
    /// The backdrop that takes every touch while the prompt is up.
    void showDarkBox(platform::Group* parent);
    /// Takes the backdrop away, then runs `done`.
    void hideDarkBox(std::function<void()> done);
    /// Ends the prompt without its callback.
    void cancel();

  private:
    std::function<void()> onClose_;
    platform::TimerHandle closing_;
};

} // namespace game
