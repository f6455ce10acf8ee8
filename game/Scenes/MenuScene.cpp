#include "Scenes/MenuScene.hpp"

#include "Classes/Globals.hpp"
#include "Classes/Translation.hpp"
#include "Widgets/AdPopup.hpp"
#include "Widgets/toastMessagingService.hpp"
#include "platform/anim/Timer.hpp"
#include "platform/display/Display.hpp"
#include "platform/input/Input.hpp"
#include "platform/scene/SceneManager.hpp"

namespace game {

void MenuScene::show(const platform::SceneEvent& e) {
    if (e.phase == platform::SceneEvent::Phase::Will) {
        backPresses_ = 0;
        own(platform::input().addKeyListener([this](const platform::KeyEvent& k) {
            if (k.phase != platform::KeyEvent::Phase::Down ||
                (k.keyName != "back" && k.keyName != "deleteBack"))
                return false;
            // A second press leaves the key to the system, which closes the app.
            if (++backPresses_ > 1) return false;
            const int hint = platform::display().contentWidth() <= 320 ? 27 : 23;
            if (auto t = toastMessagingService::createMessage(Translation::getString(hint)))
                t->showDialogue();
            own(platform::timers().performWithDelay(
                kBackPressWindowMs, [this](const platform::TimerEvent&) { backPresses_ = 0; }));
            return true;
        }));
        return;
    }
    platform::sceneManager().removeHidden();
    LOGGER.debug("App", "Main menu shown");
    if (!promptMade_) {
        promptMade_ = true;
        if (Market != "apple") adPrompt = AdPopup::create(&view());
    }
    AdPopup::offer(view(), {});
}

} // namespace game
