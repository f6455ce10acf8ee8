#pragma once
#include "platform/display/DisplayObject.hpp"

#include <functional>
#include <memory>
#include <string>

namespace platform {

class ImageObject;

/// A push button: a normal and a pressed picture (or one picture that dims while pressed), with a
/// callback on release inside the button, on press, or for every phase.
class PushButton : public Group {
  public:
    enum class Phase { Began, Moved, Ended, Cancelled };
    struct Event {
        Phase phase;
        bool inside; ///< the touch is over the button
        const TouchEvent* touch;
    };
    struct Options {
        Group* parent = nullptr;
        double x = 0, y = 0;                        ///< centre
        double width = 0, height = 0;               ///< 0: the picture's own size
        std::string defaultFile;                    ///< resource path of the normal picture
        std::string overFile;                       ///< pressed picture; empty: the normal one dimmed
        std::function<void(PushButton&)> onRelease; ///< a release over the button
        std::function<void(PushButton&)> onPress;   ///< the press
        std::function<bool(PushButton&, const Event&)> onEvent; ///< every phase; true takes the touch
    };

    /// Enables or disables touches; a disabled button ignores them and lets them pass.
    void setEnabled(bool on);
    bool isEnabled() const { return enabled_; }
    /// True while a touch holds the button pressed.
    bool pressed() const { return pressed_; }

    double width() const override { return width_; }
    double height() const override { return height_; }
    bool hitTest(double cx, double cy) const override;

  private:
    friend std::shared_ptr<PushButton> newButton(const Options& options);
    bool handle(const TouchEvent& e);
    void showPressed(bool on);
    Options options_;
    std::shared_ptr<DisplayObject> normal_, over_;
    bool enabled_ = true, pressed_ = false;
    int touchId_ = -1;
};

/// Makes a push button, inserted into `options.parent` when given.
std::shared_ptr<PushButton> newButton(const PushButton::Options& options);

} // namespace platform
