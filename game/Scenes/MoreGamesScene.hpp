#pragma once
// The maker's other apps as a scrolling grid of icons with their names, leading (behind the parental
// gate) to an app's store page. Also the house interstitial: shown as an overlay whose close runs the
// callback it was given (`extra`: a std::function<void()>).
#include "Scenes/SceneNames.hpp"
#include "platform/audio/Audio.hpp"
#include "platform/scene/Scene.hpp"
#include "platform/ui/ScrollView.hpp"

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

namespace game {

/// A store link for a tapped app, by market; "" when none.
std::string moreGamesStoreLink(const std::string& market, const std::string& packageId, const std::string& appleId,
                               const std::string& override, bool overlay);
/// True when the store filter leaves the app out on this market.
bool moreGamesFilteredOut(const nlohmann::json& entry, const std::string& market);

class MoreGamesScene : public platform::Scene {
  public:
    static constexpr const char* kSceneName = scenes::kMoreGamesScene;
    static constexpr double kDragSlop = 10;

    void create(const platform::SceneEvent& e) override;
    void show(const platform::SceneEvent& e) override;
    void hide(const platform::SceneEvent& e) override;

    int filteredOutCount() const { return filteredOutCount_; }

  private:
    struct Link {
        std::string package, appleid, name, override;
        nlohmann::json experiment; ///< {name, icon} or null
    };
    bool addApp(const nlohmann::json& id, int n, const std::string& header);
    void tapped(const Link& link);
    void close(bool withSound);

    bool overlay_ = false, closing_ = false;
    std::function<void()> callback_;
    int filteredOutCount_ = 0;
    double columnStep_ = 0, titleBottom_ = 0;
    int column_ = 0;
    double rowY_ = 0;
    bool firstTile_ = true;
    double lastIconY_ = 0;
    std::shared_ptr<platform::ScrollView> scroll_;
    platform::Sound navigation_, blocked_;
};

} // namespace game
