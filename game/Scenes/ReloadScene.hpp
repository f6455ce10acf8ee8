#pragma once
// The restart relay: a scene with no content through which a restart rebuilds the race from scratch.
#include "platform/scene/Scene.hpp"

namespace game {

class ReloadScene : public platform::Scene {
  public:
    void show(const platform::SceneEvent& e) override;
};

} // namespace game
