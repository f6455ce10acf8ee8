#pragma once
// The more-games screen, a stand-in until its own screen lands: a title and a close button. As the house
// interstitial it is an overlay whose close runs the callback it was given.
#include "platform/scene/Scene.hpp"

namespace game {

class MoreGamesScene : public platform::Scene {
  public:
    static constexpr const char* kSceneName = "Scenes.MoreGamesScene";
    void create(const platform::SceneEvent& e) override;
    void show(const platform::SceneEvent& e) override;

  private:
    void close();
    bool overlay_ = false, closed_ = false;
    std::function<void()> callback_;
};

} // namespace game
