#pragma once
#include "Libs/FirebaseAnalyticsSdk.hpp"

#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>

namespace game {

/// The app's one entry to the analytics SDK: each call logs under "Analytics" and is forwarded
/// unchanged. Without an SDK (the simulator, or another game kind) the calls only log.
class FirebaseAnalyticsWrapper {
  public:
    /// `sdk` null: log only.
    explicit FirebaseAnalyticsWrapper(std::unique_ptr<FirebaseAnalyticsSdk> sdk = nullptr);
    /// The SDK is loaded on a device only, and only for the "car" game kind.
    static std::unique_ptr<FirebaseAnalyticsWrapper> create(bool simulator,
                                                            const std::string& gameKind = "car");

    void init();
    void logEvent(const std::string& eventId, const nlohmann::json& params);
    void setUserProperties(const std::string& name, const nlohmann::json& property);
    void setCurrentScreen(const nlohmann::json& screenName, const std::string& screenClass);

    bool hasSdk() const { return sdk_ != nullptr; }

  private:
    std::unique_ptr<FirebaseAnalyticsSdk> sdk_;
};

/// The process wrapper (`firebaseAnalytics`): the one start-up installed, else a log-only one.
FirebaseAnalyticsWrapper& firebaseAnalytics();
/// Start-up installs the wrapper; null puts the log-only one back.
void setFirebaseAnalytics(std::unique_ptr<FirebaseAnalyticsWrapper> wrapper);

} // namespace game
