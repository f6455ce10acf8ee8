#pragma once
// The Kidoz network for children's apps: interstitials, rewarded videos and the docked panel.
#include "Classes/AdNetworks/AdNetworkAdapter.hpp"
#include "platform/ads/AdSdk.hpp"

namespace game {

class KidozAdManager : public AdNetworkAdapter {
  public:
    KidozAdManager();
    /// Starts the SDK (again at every call); the callback hears the start's answer.
    void init(const std::string& publisherId, const std::string& securityToken, StartCallback callback);
    bool isLoaded(const std::string& type) const override;
    void load(const std::string& type, const nlohmann::json& options, LoadListener listener) override;
    void show(const std::string& type, const nlohmann::json& options = nlohmann::json()) override;
    void hide(const std::string& type) override;

  private:
    void onEvent(const platform::ads::AdEvent& e);
    void closed(const std::string& type);

    platform::ads::AdSdk& sdk_;
};

} // namespace game
