/*
 * Runs Kidoz interstitials, rewarded videos and the panel through one SDK object. An "init" event
 * must arrive before load passes anything on, and readiness is asked of the SDK, not kept in flags
 * here. Only the two full-screen types mute analytics, arm the close watch and reload on close; a
 * panel's close just runs the callback, if one is held.
 */
#include "Classes/AdNetworks/KidozAdManager.hpp"

#include "Classes/AdNetworks/AdTypes.hpp"
#include "Classes/Globals.hpp"

namespace game {

namespace {
bool fullScreen(const std::string& type) {
    return type == ads::kInterstitial || type == ads::kRewardedVideo;
}
} // namespace

KidozAdManager::KidozAdManager() : AdNetworkAdapter(ads::kKidoz), sdk_(platform::ads::sdk(ads::kKidoz)) {}

void KidozAdManager::init(const std::string& publisherId, const std::string& securityToken,
                          StartCallback callback) {
    // Each call starts the SDK anew, so loads are refused again until the new "init" event.
    didInit_ = false;
    startCallback_ = std::move(callback);
    cacheInProgress_[ads::kInterstitial] = cacheInProgress_[ads::kRewardedVideo] =
        cacheInProgress_[ads::kPanelView] = false;
    sdk_.start([this](const platform::ads::AdEvent& e) { onEvent(e); },
               {{"publisherID", publisherId}, {"securityToken", securityToken.empty() ? "" : "(set)"}});
}

// The callback gets no value, so its receiver cannot tell a skipped video from a rewarded one.
void KidozAdManager::closed(const std::string& type) {
    if (fullScreen(type)) {
        stopWatchingClose();
        muteAnalytics(false);
        load(type, nullptr, nullptr);
    }
    runCallback(std::nullopt);
}

// A "failed" event for the full-screen type in `shown_` ends that show; otherwise it answers a
// load.
void KidozAdManager::onEvent(const platform::ads::AdEvent& e) {
    const std::string type = e.type.value_or("");
    if (e.isError) answerStart(false);
    if (e.phase == "init") {
        didInit_ = true;
        answerStart(true);
    } else if (e.phase == "closed") {
        closed(type);
    } else if (e.phase == "failed" && shown_ && *shown_ == type) {
        LOGGER.warning("Ads", "Kidoz: show of " + type + " failed");
        closed(type);
    } else if ((e.phase == "loaded" || e.phase == "failed") &&
               (fullScreen(type) || type == ads::kPanelView)) {
        // A "loaded" event that carries an error counts as a failed load.
        bool ok = e.phase == "loaded" && !e.isError;
        cacheInProgress_[type] = false;
        if (loadedListener_) {
            // The listener stays until the next load replaces it.
            loadedListener_(ads::kKidoz, type, ok);
            --listenerCount_;
        }
    }
    std::string line = "Kidoz: Response " + (e.type ? *e.type : std::string("nil")) + " " + e.name +
                       ": phase " + e.phase + ", isError " + (e.isError ? "true" : "false");
    if (e.isError)
        LOGGER.error("Ads", line);
    else
        LOGGER.dump("Ads", line);
}

void KidozAdManager::load(const std::string& type, const nlohmann::json& options, LoadListener listener) {
    if (!didInit_) {
        LOGGER.warning("Ads", "Kidoz: load called before init done");
        return;
    }
    LOGGER.debug("Ads", "Kidoz: Caching " + type);
    cacheInProgress_[type] = true;
    // Options that are not an object, such as the null that closed passes, go to the SDK as an
    // empty object.
    sdk_.load(type, options.is_object() ? options : nlohmann::json::object());
    ++listenerCount_;
    loadedListener_ = std::move(listener);
}

bool KidozAdManager::isLoaded(const std::string& type) const {
    return sdk_.isLoaded(type);
}

void KidozAdManager::show(const std::string& type, const nlohmann::json& options) {
    if (fullScreen(type)) {
        muteAnalytics(true);
        // The watch sets `shown_` before the SDK's show, so a failure reported at once is still
        // taken as a failed show.
        watchClose(type, [this, type] {
            sdk_.hide(type);
            closed(type);
        });
    }
    sdk_.show(type, options.is_object() ? options : nlohmann::json::object());
}

void KidozAdManager::hide(const std::string& type) {
    LOGGER.debug("Ads", "Kidoz: hide(" + type + ")");
    sdk_.hide(type);
}

} // namespace game
