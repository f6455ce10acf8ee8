#pragma once
#include "platform/scene/Scene.hpp"

namespace game {

/// The main menu's screen. It stands empty for now: the intro ends here.
class MenuScene : public platform::Scene {
  public:
    static constexpr const char* kSceneName = "Scenes.MenuScene";
    void show(const platform::SceneEvent& e) override;
};

} // namespace game
