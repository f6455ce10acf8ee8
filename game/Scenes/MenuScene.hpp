#pragma once
// The main menu: the pack grid, the promoted app in the bottom-right corner, the settings cogwheel
// behind the parental gate, the consent prompt when consent is missing, and two hidden developer
// controls. The back key pressed twice within three seconds leaves the app.
#include "Scenes/SceneNames.hpp"
#include "platform/anim/Transition.hpp"
#include "platform/audio/Audio.hpp"
#include "platform/core/Listeners.hpp"
#include "platform/display/DisplayObject.hpp"
#include "platform/scene/Scene.hpp"

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace game {

class MenuScene : public platform::Scene {
  public:
    static constexpr const char* kSceneName = scenes::kMenuScene;
    static constexpr double kBackPressWindowMs = 3000;

    void create(const platform::SceneEvent& e) override;
    void show(const platform::SceneEvent& e) override;
    void hide(const platform::SceneEvent& e) override;
    void destroy(const platform::SceneEvent& e) override;

    /// What the menu built (tests).
    platform::Group* promoGroup() const { return promo_.get(); }
    platform::DisplayObject* promoIcon() const { return promoIcon_.get(); }
    platform::DisplayObject* cogwheel() const { return cogwheel_.get(); }
    platform::DisplayObject* socialButton() const { return social_.get(); }
    platform::DisplayObject* developerCorner() const { return devCorner_.get(); }
    platform::DisplayObject* logLevelCorner() const { return logCorner_.get(); }
    const std::string& promoLink() const { return promoLink_; }

    /// The promo icon's link for an app entry on a market (empty for none).
    static std::string linkFor(const nlohmann::json& entry, const std::string& market);
    /// True when the app of an entry is not promoted on this market by this app.
    static bool skipApp(const nlohmann::json& entry, const std::string& market);

  private:
    void buildPromo(const nlohmann::json& entry);
    void slidePromo(double delay);
    void releaseIcon();

    platform::Sound blocked_, navigation_;
    std::shared_ptr<platform::Group> buttons_, promo_, grid_;
    std::shared_ptr<platform::DisplayObject> cogwheel_, social_, promoIcon_, devCorner_, logCorner_;
    std::string promoLink_;
    platform::TransitionHandle promoSlide_, socialFade_;
    platform::ListenerHandle frameCheck_, keys_;
    int backPresses_ = 0;
    int devReleases_ = 0;
};

/// Registers the main menu and stand-ins for the screens it leads to that are not built yet.
void registerMenuScenes();

} // namespace game
