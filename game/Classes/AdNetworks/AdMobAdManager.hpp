#pragma once
// The AdMob network: interstitials and rewarded videos through its SDK.
#include "Classes/AdNetworks/AdNetworkAdapter.hpp"
#include "platform/ads/AdSdk.hpp"

namespace game {

/// The AdMob app id and the two ad unit ids.
struct AdMobIds {
    std::string app;
    std::string interstitial;
    std::optional<std::string> rewardedVideo;
};

class AdMobAdManager : public AdNetworkAdapter {
  public:
    AdMobAdManager();
    /// Keeps the ids and flags and starts the SDK, once per run; the callback hears the start's answer.
    void init(const AdMobIds& ids, StartCallback callback, bool designedForFamilies);
    bool isLoaded(const std::string& type) const override;
    void load(const std::string& type, const nlohmann::json& options, LoadListener listener) override;
    void show(const std::string& type, const nlohmann::json& options = nlohmann::json()) override;
    void hide(const std::string& type) override;

    bool hasConsent() const { return hasConsent_; }
    bool designedForFamilies() const { return designedForFamilies_; }
    bool didSkipReward() const { return didSkipReward_; }

  private:
    void onEvent(const platform::ads::AdEvent& e);
    void closed(const std::string& type, bool showFailed = false);
    std::optional<std::string> unitId(const std::string& type) const;

    platform::ads::AdSdk& sdk_;
    AdMobIds ids_;
    bool interstitialAvailable_ = false, rewardedVideoAvailable_ = false;
    bool didSkipReward_ = true, didCallInit_ = false, designedForFamilies_ = false, hasConsent_ = false;
};

} // namespace game
