#pragma once
#include "Scenes/SceneNames.hpp"
#include "Widgets/PageView.hpp"
#include "Widgets/RatingPopup.hpp"
#include "platform/audio/Audio.hpp"
#include "platform/scene/Scene.hpp"
#include "platform/ui/Button.hpp"

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace game {

class Toast;

/// The facts the rating rule weighs.
struct RatingFacts {
    std::int64_t secondsSinceTimestamp = 0; ///< now - `ratingTimeStamp`, whole seconds
    std::int64_t noRatingSecondsPlayed = 0;
    bool rateApp = false;
    bool offlineMode = false;
    std::string ratingPopup = "levelScene"; ///< the configured place; empty counts as "menuScene"
    std::string market;
};
/// True when the level screen offers the rating prompt: 300 s counted and 120 s in this session, not
/// rated, online, configured for this screen and not on the "apple" market. Logs its reckoning.
bool ratingPromptDue(const RatingFacts& facts);

/// The level screen ("Scenes.LevelScene"): one pack's levels as a row of tiles, the pack's music, a
/// back arrow to the main menu and a settings cogwheel behind the parental gate.
class LevelScene : public platform::Scene {
  public:
    static constexpr const char* kSceneName = scenes::kLevelScene;
    static constexpr double kButtonSize = 90;
    static constexpr double kPanelFirstMs = 1000;
    static constexpr double kPanelRetryMs = 6000;
    static constexpr int kPanelRetries = 3;

    void create(const platform::SceneEvent& e) override;
    void show(const platform::SceneEvent& e) override;
    void hide(const platform::SceneEvent& e) override;
    void destroy(const platform::SceneEvent& e) override;

    const PageView& row() const { return row_; }
    const std::shared_ptr<platform::PushButton>& backButton() const { return back_; }
    const std::shared_ptr<platform::PushButton>& settingsButton() const { return cog_; }
    /// The rating prompt of this visit; null on the "apple" market.
    const std::shared_ptr<RatingPopup>& ratingPopup() const { return rating_; }
    bool introDone() const { return introDone_; }

    /// The pack whose music stream is held, or "" (tests).
    static std::string musicPack();
    /// Stops channel 1 and lets the pack's music go (leaving for the main menu).
    static void stopMusic();

  private:
    void onTile(MenuItem& tile);
    void endIntro();
    void panelCheck();
    void panelAttempt(int retries);
    void toMenu(bool withEffect);

    nlohmann::json params_ = nlohmann::json::object();
    std::string appID_;
    PageView row_;
    std::shared_ptr<platform::PushButton> back_, cog_;
    bool introDone_ = false;
    platform::TimerHandle panelTimer_;
    platform::Sound gateSound_, blockedSound_, navigationSound_;
    std::shared_ptr<RatingPopup> rating_;
    std::vector<std::weak_ptr<Toast>> toastsBefore_;
};

/// Registers the level screen, the car choice, the results podium and the stand-ins they lead to
/// until their own screens exist.
void registerLevelFlowScenes();

} // namespace game
