#pragma once
// Stand-in for the results podium: it receives the race's result and logs it.
#include "platform/scene/Scene.hpp"

namespace game {

class LevelCompletedScene : public platform::Scene {
  public:
    void create(const platform::SceneEvent& e) override;
    void show(const platform::SceneEvent& e) override;
};

} // namespace game
