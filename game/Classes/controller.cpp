/*
 * Builds three race buttons and feeds the touches on them into one shared ControlState. Each
 * button is a group holding a picture and a larger touch strip; the strip's handler translates the
 * touch phase, asks the state what the touch means, then applies the answer to input focus and
 * picture scale. The state makes the decisions, the handler only carries them out. Handlers hold
 * the controller weakly but the input by reference, so the input must outlive the strips.
 */
#include "Classes/controller.hpp"

#include "platform/display/Image.hpp"
#include "platform/display/Shapes.hpp"
#include "platform/input/Input.hpp"

namespace game {

namespace {
constexpr double kButtonSize = 80;
constexpr double kPressedScale = 0.96;

race::ControlState::Phase phaseOf(platform::TouchEvent::Phase p) {
    switch (p) {
    case platform::TouchEvent::Phase::Began:
        return race::ControlState::Phase::Began;
    case platform::TouchEvent::Phase::Moved:
        return race::ControlState::Phase::Moved;
    case platform::TouchEvent::Phase::Ended:
        return race::ControlState::Phase::Ended;
    case platform::TouchEvent::Phase::Cancelled:
        break;
    }
    // A touch the system takes away lets go of its button like a lifted finger.
    return race::ControlState::Phase::Cancelled;
}
} // namespace

std::shared_ptr<controller> controller::create(double width, double height, int levelId,
                                               platform::Input& input) {
    std::shared_ptr<controller> c(new controller());
    c->view_ = platform::newGroup();
    struct ButtonDef {
        const char* id;
        const char* image;
        race::Button button;
        double x, stripWidth;
    };
    // For a width of 480 the jump strip is 360 wide, and left and right stand at 355 and 440.
    // Those two are 85 apart with strips 90 wide, so the strips overlap by 5.
    const ButtonDef buttons[] = {
        {"jump", "Resource/Images/Buttons/up.png", race::Button::Jump, 40, width * 0.75},
        {"left", "Resource/Images/Buttons/left.png", race::Button::Left, width - 125, 90},
        {"right", "Resource/Images/Buttons/right.png", race::Button::Right, width - 40, 90},
    };
    std::weak_ptr<controller> weak = c;
    int i = 0;
    for (const ButtonDef& s : buttons) {
        auto g = platform::newGroup(c->view_.get());
        g->name = s.id;
        g->x = s.x;
        g->y = height - 40;
        g->alpha = levelId > 1 ? 0.1 : 1;
        auto strip = platform::newRect(g.get(), 0, 0, s.stripWidth, height);
        // The strip is hidden but must stay hit-testable, or it would get no touches.
        strip->isVisible = false;
        strip->isHitTestable = true;
        strip->name = std::string(s.id) + "Strip";
        platform::newImageRect(g.get(), s.image, kButtonSize, kButtonSize);
        platform::DisplayObject* stripPtr = strip.get();
        platform::Group* groupPtr = g.get();
        const race::Button button = s.button;
        // Plain pointers are enough here: the handler is stored in the strip itself, and an owning
        // pointer to the strip or its group would keep both alive in a cycle.
        strip->onTouch = [weak, stripPtr, groupPtr, button, &input](const platform::TouchEvent& e) {
            auto self = weak.lock();
            if (!self) return false;
            race::ControlState::TouchResult r = self->state_.touch(button, phaseOf(e.phase), e.id);
            if (r.takeFocus) input.setFocus(stripPtr, e.id);
            // Focus is given back only if this strip still holds it for this touch id, so a focus
            // that has since passed to another object stays.
            if (r.releaseFocus && input.focus(e.id) == stripPtr) input.setFocus(nullptr, e.id);
            if (r.pressed) groupPtr->xScale = groupPtr->yScale = kPressedScale;
            if (r.released) groupPtr->xScale = groupPtr->yScale = 1;
            return r.consumed;
        };
        c->buttons_[i++] = g;
    }
    return c;
}

platform::Group* controller::button(const std::string& id) const {
    for (const auto& b : buttons_)
        if (b && b->name == id) return b.get();
    return nullptr;
}

} // namespace game
