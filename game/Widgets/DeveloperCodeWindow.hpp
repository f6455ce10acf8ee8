#pragma once
#include "Scenes/SceneNames.hpp"
#include "platform/core/Listeners.hpp"
#include "platform/scene/Scene.hpp"
#include "platform/ui/TextField.hpp"

#include <memory>

namespace game {

/// The hidden window where a developer enters the code that gives this device the developer's
/// leaderboard identity.
class DeveloperCodeWindow : public platform::Scene {
  public:
    static constexpr const char* kSceneName = scenes::kDeveloperCodeWindow;
    static constexpr std::size_t kMaxCodeLength = 6;
    static constexpr double kFadeMs = 400;

    void create(const platform::SceneEvent& e) override;
    void show(const platform::SceneEvent& e) override;
    void hide(const platform::SceneEvent& e) override;

  private:
    void submit();
    void close();
    std::shared_ptr<platform::TextField> field_;
    std::shared_ptr<platform::TextObject> result_;
    platform::ListenerHandle backKey_;
    bool closing_ = false;
};

/// Opens the window over the current screen, modal, with its fade.
void openDeveloperCodeWindow();

} // namespace game
