/*
 * Once fully on screen, drops the hidden scenes and at once goes on to the game scene with the
 * params it received.
 */
#include "Scenes/ReloadScene.hpp"

#include "Scenes/SceneNames.hpp"
#include "platform/scene/SceneManager.hpp"

namespace game {

void ReloadScene::show(const platform::SceneEvent& e) {
    if (e.phase != platform::SceneEvent::Phase::Did) return;
    auto& sm = platform::sceneManager();
    sm.removeHidden(); // the old race scene among them
    platform::SceneOptions o;
    o.params = *e.params;
    sm.gotoScene(scenes::kGameScene, o);
}

} // namespace game
