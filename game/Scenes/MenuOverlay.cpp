/*
 * Lays a shaded panel with three buttons over the race and reports the chosen action to the
 * caller's close handler. create() takes the handler from the event's extra value, pauses the
 * engine channel and gives each button its touch handler. A release closes the overlay once,
 * guarded by closing_: the overlay is hidden first, the engine channel resumes only for "resume",
 * and the handler is called last.
 */
#include "Scenes/MenuOverlay.hpp"

#include "Classes/AudioChannels.hpp"
#include "platform/audio/Audio.hpp"
#include "platform/core/App.hpp"
#include "platform/display/Display.hpp"
#include "platform/display/Image.hpp"
#include "platform/display/Shapes.hpp"
#include "platform/input/Input.hpp"
#include "platform/scene/SceneManager.hpp"

#include <any>

namespace game {

void MenuOverlay::create(const platform::SceneEvent& e) {
    // The pointer form of any_cast gives null for a value of another type and does not throw, so
    // an overlay opened without a handler simply closes.
    if (e.extra && e.extra->has_value()) {
        if (auto* fn = std::any_cast<OnClose>(e.extra)) onClose_ = *fn;
    }
    platform::audio().pause(channelNumber(Channel::Engine));
    // Coming back to the app resumes every channel; the engine stays quiet while the race is paused.
    own(platform::app().addSystemListener([](const platform::SystemEvent& s) {
        if (s.type == platform::SystemEvent::Type::ApplicationResume)
            platform::audio().pause(channelNumber(Channel::Engine));
    }));
    const double w = platform::display().contentWidth(), h = platform::display().contentHeight();
    platform::Group& g = view();
    // Nothing behind the overlay can be touched.
    auto catcher = platform::newRect(&g, w / 2, h / 2, w, h);
    catcher->isVisible = false;
    catcher->isHitTestable = true;
    catcher->onTouch = [](const platform::TouchEvent&) { return true; };
    auto shade = platform::newRect(&g, w / 2, h / 2, w, h);
    shade->setFillColor(0, 0, 0, 0.6);
    auto panel = platform::newRoundedRect(&g, w / 2, h / 2, 300, 125, 10);
    panel->setFillColor(1);

    struct ButtonDef {
        const char* image;
        double dx;
        const char* action;
    };
    const ButtonDef buttons[] = {
        {"game_home", -100, "quit"}, {"game_reset", 0, "restart"}, {"playbutton", 100, "resume"}};
    for (const ButtonDef& s : buttons) {
        auto b =
            platform::newImageRect(&g, std::string("Resource/Images/Buttons/") + s.image + ".png", 80, 80);
        b->x = w / 2 + s.dx;
        b->y = h / 2;
        b->name = s.action;
        // A plain pointer, because a shared one held by the button's own handler would form a
        // cycle and keep the button alive.
        platform::DisplayObject* self = b.get();
        const std::string action = s.action;
        b->onTouch = [this, self, action](const platform::TouchEvent& t) {
            auto& input = platform::input();
            if (t.phase == platform::TouchEvent::Phase::Began) {
                // The focus records where this touch began; the Ended branch compares against it.
                input.setFocus(self, t.id);
            } else if (t.phase == platform::TouchEvent::Phase::Ended) {
                // Only a touch that began on this same button counts.
                if (input.focus(t.id) != self || closing_) return true;
                input.setFocus(nullptr, t.id);
                // Set before hideOverlay(), so a second finger released on another button cannot
                // choose again.
                closing_ = true;
                // The close handler may change scene and end this overlay: keep what it needs.
                const std::string chosen = action;
                const OnClose onClose = onClose_;
                platform::sceneManager().hideOverlay();
                if (chosen == "resume") platform::audio().resume(channelNumber(Channel::Engine));
                if (onClose) onClose(chosen);
            } else if (t.phase == platform::TouchEvent::Phase::Cancelled && input.focus(t.id) == self) {
                input.setFocus(nullptr, t.id);
            }
            return true;
        };
    }
}

// Nothing is resumed here, because leaving by "quit" or "restart" must keep the engine channel
// paused.
void MenuOverlay::hide(const platform::SceneEvent&) {}

} // namespace game
