#pragma once
#include "platform/scene/Scene.hpp"

namespace game {

/// The main menu's screen. It stands empty for now: the intro ends here. The back key already acts as
/// on the finished menu: the first press shows a hint, a second within three seconds leaves the app.
class MenuScene : public platform::Scene {
  public:
    static constexpr const char* kSceneName = "Scenes.MenuScene";
    static constexpr double kBackPressWindowMs = 3000;
    void show(const platform::SceneEvent& e) override;

  private:
    int backPresses_ = 0;
    bool promptMade_ = false;
};

} // namespace game
