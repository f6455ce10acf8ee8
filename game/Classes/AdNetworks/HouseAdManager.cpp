#include "Classes/AdNetworks/HouseAdManager.hpp"

#include "Classes/AdNetworks/AdTypes.hpp"
#include "platform/scene/SceneManager.hpp"

namespace game {

void HouseAdManager::load(const std::string& type, const nlohmann::json&, LoadListener listener) {
    // Only an interstitial exists; a load of another type is answered as failed so the next network is
    // asked instead.
    if (listener) listener(ads::kHouse, type, type == ads::kInterstitial);
}

void HouseAdManager::show(const std::string&, const nlohmann::json&) {
    platform::SceneOptions options;
    options.effect = platform::SceneEffect::SlideUp;
    options.time = 500;
    options.params = nlohmann::json{{"actAsInterstitial", true}};
    if (callback_) {
        auto callback = std::move(callback_);
        callback_ = nullptr;
        options.extra = SceneCallback([callback] { callback(std::nullopt); });
    }
    platform::sceneManager().showOverlay(kSceneName, options);
}

} // namespace game
