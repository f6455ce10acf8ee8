#pragma once
// The race scene: a thin shell that hands its phases to the race controller.
#include "platform/core/Listeners.hpp"
#include "platform/scene/Scene.hpp"

namespace game {

class GameScene : public platform::Scene {
  public:
    void create(const platform::SceneEvent& e) override;
    void show(const platform::SceneEvent& e) override;
    void hide(const platform::SceneEvent& e) override;

  private:
    platform::ListenerHandle keys_;
    bool built_ = false;
};

/// Registers the race's scenes ("Scenes.GameScene", "Scenes.MenuOverlay", "Scenes.ReloadScene",
/// "Scenes.LevelCompletedScene") and, when no level screen is registered yet, a stand-in for it; puts
/// the race on the level-map loader and makes `levelId` settable from the command line.
void registerRaceScenes();

} // namespace game
