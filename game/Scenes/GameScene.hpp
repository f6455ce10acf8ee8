#pragma once
// The race scene: owns its race and hands its phases to the race controller.
#include "Classes/Manager.hpp"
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
    Manager::RacePtr race_; ///< null when the level could not be built
};

/// Registers the race's scenes ("Scenes.GameScene", "Scenes.MenuOverlay", "Scenes.ReloadScene",
/// "Scenes.LevelCompletedScene") and, when no level screen is registered yet, a stand-in for it; puts
/// the race on the level-map loader and makes `levelId` settable from the command line.
void registerRaceScenes();

} // namespace game
