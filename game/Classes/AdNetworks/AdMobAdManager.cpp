/*
 * Drives AdMob interstitials and rewarded videos through one SDK object whose answers arrive in
 * onEvent. init starts the SDK, its "init" event lets load pass requests on, and a "loaded" event
 * sets the flag that isLoaded reads. show mutes analytics and arms the close watch; a close event,
 * a failed show or the watch's timeout then ends in closed, which undoes both, requests the next
 * ad and answers the held callback.
 */
#include "Classes/AdNetworks/AdMobAdManager.hpp"

#include "Classes/AdNetworks/AdTypes.hpp"
#include "Classes/GDPRManager.hpp"
#include "Classes/Globals.hpp"
#include "Configs/CoreConfig.hpp"

namespace game {

namespace {
const char* boolText(bool b) {
    return b ? "true" : "false";
}
} // namespace

AdMobAdManager::AdMobAdManager() : AdNetworkAdapter(ads::kAdMob), sdk_(platform::ads::sdk(ads::kAdMob)) {}

// Ids and flags are refreshed before the early return, so later loads use the newest ones. A null
// `gdpr` or a consent level of 0 counts as no consent.
void AdMobAdManager::init(const AdMobIds& ids, StartCallback callback, bool designedForFamilies) {
    ids_ = ids;
    cacheInProgress_[ads::kInterstitial] = cacheInProgress_[ads::kRewardedVideo] = false;
    interstitialAvailable_ = false;
    didSkipReward_ = true;
    designedForFamilies_ = designedForFamilies;
    LOGGER.debug("Ads", std::string("AdMob: Designed for families flag is ") + boolText(designedForFamilies));
    // A user who agreed in the prompt (1) consents as much as one outside the EU list (2).
    hasConsent_ = gdpr && gdpr->consentLevel > 0;
    LOGGER.debug("Ads", std::string("AdMob: Consent flag is ") + boolText(hasConsent_));
    if (didCallInit_) return; // the SDK starts once per run; a later init only updates the flags
    didCallInit_ = true;
    // Stored before the start call, so that even an answer given from inside it finds the
    // callback.
    startCallback_ = std::move(callback);
    sdk_.start([this](const platform::ads::AdEvent& e) { onEvent(e); },
               {{"testMode", isDebugDevice()}, {"appId", ids_.app}});
}

// An empty id counts as none, so load refuses that type, as it does a type AdMob has no unit for,
// such as the panel.
std::optional<std::string> AdMobAdManager::unitId(const std::string& type) const {
    if (type == ads::kInterstitial && !ids_.interstitial.empty()) return ids_.interstitial;
    if (type == ads::kRewardedVideo && ids_.rewardedVideo && !ids_.rewardedVideo->empty())
        return ids_.rewardedVideo;
    return std::nullopt;
}

// The watch stops first, so its timeout cannot close the same ad a second time. The availability
// flag drops before the reload and stays false until the next "loaded" event.
void AdMobAdManager::closed(const std::string& type, bool showFailed) {
    stopWatchingClose();
    muteAnalytics(false);
    if (type == ads::kInterstitial) {
        interstitialAvailable_ = false;
        load(type, nullptr, nullptr);
    } else if (type == ads::kRewardedVideo) {
        rewardedVideoAvailable_ = false;
        load(type, nullptr, nullptr);
    }
    if (callback_) {
        if (type == ads::kRewardedVideo) {
            // A video that never came on screen was not skipped: the screen goes on as without an ad.
            bool skipped = didSkipReward_ && !showFailed;
            // Set back for the next video once `skipped` is worked out: a close after a "reward"
            // event gives false, a close without one gives true.
            didSkipReward_ = true;
            runCallback(skipped);
        } else {
            runCallback(false);
        }
    }
}

// A "failed" event has two meanings: for the type now on screen the show failed, otherwise a load
// did.
void AdMobAdManager::onEvent(const platform::ads::AdEvent& e) {
    const std::string type = e.type.value_or("");
    // Once the start has been answered its callback is gone, so later load or show errors do
    // nothing here.
    if (e.isError) answerStart(false);
    if (e.phase == "init") {
        didInit_ = true;
        answerStart(true);
    } else if (e.phase == "reward") {
        didSkipReward_ = false;
    } else if (e.phase == "closed") {
        closed(type);
    } else if (e.phase == "failed" && shown_ && *shown_ == type) {
        // The show itself failed: nothing is on screen, so the app is back at once.
        LOGGER.warning("Ads", "Admob: show of " + type + " failed");
        closed(type, true);
    } else if (e.phase == "loaded" && !e.isError) {
        if (type == ads::kInterstitial) interstitialAvailable_ = true;
        if (type == ads::kRewardedVideo) rewardedVideoAvailable_ = true;
        cacheInProgress_[type] = false;
        if (loadedListener_) {
            loadedListener_(ads::kAdMob, type, true);
            --listenerCount_;
        }
    } else if (e.phase == "failed" || e.phase == "loaded") {
        if (type == ads::kInterstitial || type == ads::kRewardedVideo) cacheInProgress_[type] = false;
        if (loadedListener_) {
            loadedListener_(ads::kAdMob, type, false);
            --listenerCount_;
        }
    }
    // One listener slot serves the loads of both types: with two under way the first answer lowers
    // the count from 2 to 1 and keeps the listener, the second reaches 0 and releases it.
    if (listenerCount_ <= 0) {
        listenerCount_ = 0;
        loadedListener_ = nullptr;
    }
    std::string line = "Admob: Response " + (e.type ? *e.type : std::string("nil")) + " " + e.name +
                       ": phase " + e.phase + ", isError " + boolText(e.isError);
    if (e.isError)
        LOGGER.error("Ads", line);
    else
        LOGGER.dump("Ads", line);
}

void AdMobAdManager::load(const std::string& type, const nlohmann::json&, LoadListener listener) {
    if (!didInit_) return;
    auto id = unitId(type);
    if (!id) {
        LOGGER.error("Ads", "Admob: No ID found for loading ad type " + type);
        return;
    }
    if (cacheInProgress(type)) {
        LOGGER.debug("Ads", "Admob: Ignoring cache request, already in progress");
        return;
    }
    LOGGER.debug("Ads", "Admob: Loading ad unit " + *id);
    // Set before the SDK call: if the answer came inside that call, setting it afterwards would
    // leave it true and block every further load of the type.
    cacheInProgress_[type] = true;
    ++listenerCount_;
    loadedListener_ = std::move(listener);
    sdk_.load(type, {{"adUnitId", *id},
                     {"childSafe", designedForFamilies_},
                     {"designedForFamilies", designedForFamilies_},
                     {"hasUserConsent", hasConsent_}});
}

bool AdMobAdManager::isLoaded(const std::string& type) const {
    if (type == ads::kInterstitial) return interstitialAvailable_;
    if (type == ads::kRewardedVideo) return rewardedVideoAvailable_;
    return false;
}

void AdMobAdManager::show(const std::string& type, const nlohmann::json&) {
    muteAnalytics(true);
    // Armed before the SDK's show, because onEvent recognises a failed show by `shown_`.
    watchClose(type, [this, type] {
        sdk_.hide();
        closed(type);
    });
    sdk_.show(type);
}

void AdMobAdManager::hide(const std::string&) {
    sdk_.hide();
}

} // namespace game
