#pragma once
#include "Classes/LeaderboardDataHandler.hpp"
#include "Scenes/SceneNames.hpp"
#include "platform/display/DisplayObject.hpp"
#include "platform/display/Text.hpp"
#include "platform/scene/Scene.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace game {

/// Which positions of a level's list a board shows, or that the list is too short and the player's best
/// should be sent again.
struct BoardWindow {
    bool resend = false;
    int first = 0, last = 0;
};
/// The window of a "top" or (cleaned-up) "all" list.
BoardWindow boardWindow(const std::string& operation, const LeaderboardRows& rows);

/// The online best times of one pack: a chooser of its levels, then per level the top ten and the rows
/// around the player.
class LeaderboardsScene : public platform::Scene {
  public:
    static constexpr const char* kSceneName = scenes::kLeaderboardsScene;
    /// The shortest time between two re-sent best times of one visit.
    static constexpr double kResendIntervalMs = 10000;

    void create(const platform::SceneEvent& e) override;
    void show(const platform::SceneEvent& e) override;
    void hide(const platform::SceneEvent& e) override;

  private:
    void pickLevel(int level);
    void selectTab(const std::string& operation);
    void closeBoard();
    void goBack();
    void onState(const std::string& state);
    void drawRows(const LeaderboardRows& rows, int first, int last);
    void showSpinner();
    void stopSpinner();
    void setStatus(int textId);
    void resendBest();
    void setHeading(const std::string& text);
    void setBoardVisible(bool open, bool animate);
    void askOptIn();

    std::string appID_;
    bool isBundled_ = true;
    std::optional<int> packNumber_;
    int levelCount_ = 0;
    int activeLevel_ = 0;
    std::string tab_ = "all";
    bool leaderboardOpen_ = false;
    bool buttonsEnabled_ = false;
    std::optional<double> lastChecked_;
    double bannerBottom_ = 0, headingRoom_ = 0, spinnerX_ = 0, spinnerY_ = 0;

    std::shared_ptr<platform::TextObject> heading_;
    std::shared_ptr<platform::Group> chooser_, board_, rows_;
    std::shared_ptr<platform::DisplayObject> topTab_, allTab_, driveButton_, spinner_;
    std::shared_ptr<platform::TextObject> status_;
    platform::ListenerHandle backKey_;
};

} // namespace game
