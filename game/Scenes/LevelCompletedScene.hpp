#pragma once
#include "Configs/GameConfig.hpp"
#include "Scenes/SceneNames.hpp"
#include "platform/scene/Scene.hpp"

#include <array>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class ImageObject;
}

namespace game {

/// The results podium ("Scenes.LevelCompletedScene"): the finishing order on up to four pedestals in
/// the level's theme, the player's place reward, the save-ghost option, and home, retry and next.
class LevelCompletedScene : public platform::Scene {
  public:
    static constexpr const char* kSceneName = scenes::kLevelCompletedScene;
    static constexpr double kGroundHeight = 80;
    static constexpr double kPedestalWidth = 100;
    static constexpr std::array<double, 4> kPedestalHeights{54, 40, 30, 0};
    static constexpr std::array<int, 4> kPedestalRewards{20, 10, 5, 3};
    static constexpr double kNotFinished = 999999999;
    static constexpr double kPanelDelayMs = 1000;

    /// The slot of place 1..4 as an offset from the screen's centre: 2nd, 1st, 3rd, 4th from the left.
    static double slotOffset(int place);
    /// The gems a place earns (0 outside 1..4).
    static int rewardFor(int place);
    /// The level after `currentId` in `list` (by id), or nothing: the last level, or a current level the
    /// list does not hold (logged).
    static std::optional<int> nextLevel(const std::vector<LevelEntry>& list, int currentId);
    /// Whether a theme's texts are black (else white).
    static bool darkText(const std::string& theme);

    void create(const platform::SceneEvent& e) override;
    void show(const platform::SceneEvent& e) override;
    void hide(const platform::SceneEvent& e) override;

    /// The player's place (1..4), or 0 when the order lacks the player.
    int playerPlace() const { return playerPlace_; }
    /// The times shown per place, unfinished ones filled in.
    const std::vector<double>& shownTimes() const { return times_; }
    /// The panel's buttons by name ("home", "retry", "next"), once the panel is up.
    std::shared_ptr<platform::DisplayObject> button(const std::string& name) const;
    /// The save-ghost bar, once the panel is up (null without a recorded run).
    const std::shared_ptr<platform::DisplayObject>& ghostBar() const { return ghostBar_; }
    /// The pedestals' groups by place.
    const std::vector<std::shared_ptr<platform::Group>>& pedestals() const { return pedestals_; }

  private:
    void raised(int place);
    void showPanel();
    void leave(const std::string& which);

    nlohmann::json result_ = nlohmann::json::object();
    std::string appID_;
    bool bundled_ = false;
    std::string theme_ = "grass";
    std::vector<nlohmann::json> order_;
    std::vector<double> times_;
    std::vector<std::shared_ptr<platform::Group>> pedestals_;
    std::vector<std::pair<std::string, std::shared_ptr<platform::DisplayObject>>> buttons_;
    std::shared_ptr<platform::DisplayObject> ghostBar_;
    std::shared_ptr<platform::ImageObject> tick_;
    std::optional<int> next_;
    int playerPlace_ = 0;
    int gemsBefore_ = 0;
    double groundY_ = 0;
    bool leaving_ = false;
};

} // namespace game
