#pragma once
// The pause overlay: quit, restart or resume the race.
#include "platform/scene/Scene.hpp"

#include <functional>
#include <string>

namespace game {

class MenuOverlay : public platform::Scene {
  public:
    /// The race's close handler, given as the options' extra value.
    using OnClose = std::function<void(const std::string& action)>;

    void create(const platform::SceneEvent& e) override;
    void hide(const platform::SceneEvent& e) override;

  private:
    OnClose onClose_;
    bool closing_ = false;
};

} // namespace game
