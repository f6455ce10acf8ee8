#pragma once
// The house ad: the app's own more-games screen shown as an interstitial; no SDK, always ready.
#include "Classes/AdNetworks/AdNetworkAdapter.hpp"
#include "Classes/AdNetworks/AdTypes.hpp"
#include "Scenes/SceneNames.hpp"

namespace game {

class HouseAdManager : public AdNetworkAdapter {
  public:
    static constexpr const char* kSceneName = scenes::kMoreGamesScene;
    /// The close callback the more-games screen receives in its options' `extra`.
    using SceneCallback = std::function<void()>;

    HouseAdManager() : AdNetworkAdapter(ads::kHouse) { didInit_ = true; }
    /// Only interstitials: a rewarded or panel waterfall with the house first goes on to the next network.
    bool isLoaded(const std::string& type) const override { return type == ads::kInterstitial; }
    void load(const std::string& type, const nlohmann::json& options, LoadListener listener) override;
    /// Opens the more-games screen as an overlay; the held callback serves this one show.
    void show(const std::string& type, const nlohmann::json& options = nlohmann::json()) override;
    void hide(const std::string&) override {}
};

} // namespace game
