#include "Scenes/MenuScene.hpp"

#include "Classes/Globals.hpp"
#include "platform/scene/SceneManager.hpp"

namespace game {

void MenuScene::show(const platform::SceneEvent& e) {
    if (e.phase != platform::SceneEvent::Phase::Did) return;
    platform::sceneManager().removeHidden();
    LOGGER.debug("App", "Main menu shown");
}

} // namespace game
