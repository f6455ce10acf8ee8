#pragma once
// The one place the app shows ads through: it picks the ad configuration, applies the market and consent
// rules, builds per ad type an ordered list of networks (the waterfall), starts the networks and serves
// the screens that want an ad. Log tag "Ads".
#include "Classes/AdNetworks/AdNetworkAdapter.hpp"
#include "Classes/AdNetworks/AdTypes.hpp"

#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace platform {
struct DeviceProfile;
}

namespace game {

class AdManagerNew {
  public:
    /// The no-ad markets ("amazon", "apple") are decided here, from `Market`.
    AdManagerNew();
    ~AdManagerNew();

    /// Chooses the configuration, applies the market and (with `checkConsent`) the consent gate, builds
    /// the waterfalls and starts the networks. A second call builds them afresh.
    void init(bool checkConsent);
    /// Starts the SDK of every waterfall network not yet started (not offline, not in the simulator).
    void initNetworks();
    /// "interstitial", "rewarded", "panelView", "levelScene" or "menuScene": that entry of the last init
    /// (an empty object after an init that stopped early; null when the configuration lacks it); an empty
    /// object for any other name.
    const nlohmann::json* getConfigForAdType(const std::string& name) const;
    /// The first network of the type's waterfall with an ad ready; without one a load is started.
    std::optional<std::string> getNetwork(const std::string& type);
    /// Loads an ad of the type on that network, or on the first started one of the waterfall.
    void cache(const std::optional<std::string>& network, const std::string& type,
               const nlohmann::json& options = nlohmann::json());
    /// Shows a ready ad of the type; nothing when none is ready.
    void show(const std::string& type);
    /// Hides the ad of the type.
    void hide(const std::string& type);
    /// The callback for the next closing full-screen ad of that network.
    void setCallback(const std::string& network, AdNetworkAdapter::CloseCallback callback);
    /// The configuration of the last init, with `rewarded` stored as `rewardedVideo`.
    const nlohmann::json& getAdConfig() const { return stored_; }
    /// Any ad type enabled in the stored configuration (and not offline).
    bool areAdsEnabled() const;
    /// The level screen's panel: true when it was shown.
    bool showLevelScenePanel(bool show);

    /// The promo configuration as loaded now; its `adConfig` wins over the packaged default.
    std::function<nlohmann::json()> promoConfig;

    /// The device's Android API level from its platform version; nothing off Android or when unknown.
    static std::optional<int> androidApiLevel(const platform::DeviceProfile& device);

    // What tests look at.
    bool noAdMarket() const { return noAdMarket_; }
    const std::vector<std::string>& initedNetworks() const { return initedNetworks_; }
    const std::vector<std::string>& waterfall(const std::string& type) const;
    AdNetworkAdapter* adapter(const std::string& network) const;

  private:
    void startAdMob();
    void startKidoz();
    void networkFailed(const std::string& network);
    bool started(const std::string& network) const;
    void onLoaded(const std::string& network, const std::string& type, bool success);
    void logSlot(const char* label, const nlohmann::json& slot, const nlohmann::json& promo) const;
    AdNetworkAdapter& loadAdapter(const std::string& network);

    std::map<std::string, std::vector<std::string>> supportedNetworks_;
    std::vector<std::string> initedNetworks_{ads::kHouse};
    std::map<std::string, std::vector<std::string>> waterfall_;
    bool noAdMarket_ = false;
    std::map<std::string, std::unique_ptr<AdNetworkAdapter>> adapters_;
    nlohmann::json stored_ = nlohmann::json::object();
    nlohmann::json interstitialConfig_ = nlohmann::json::object(), rewardedConfig_ = nlohmann::json::object(),
                   panelConfig_ = nlohmann::json::object(), levelSceneConfig_ = nlohmann::json::object(),
                   menuSceneConfig_ = nlohmann::json::object();
};

} // namespace game
