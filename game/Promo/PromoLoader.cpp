/*
 * Brings up the promo layer at start and refreshes its configuration for the next one. `init`
 * loads the cached copy or else the packaged one, takes the core values from it, advances the
 * rotation and lets `setupPromo` decide whether a fetch is due. A fetch runs from a timer through
 * `fetchConfigFile` to `fetchEnded`, which checks the reply before it replaces the cached copy.
 * Core values and remembered paths stay as they are for the rest of the run.
 */
#include "Promo/PromoLoader.hpp"

#include "Classes/Globals.hpp"
#include "Configs/EngineConfig.hpp"
#include "Configs/ResourcePaths.hpp"
#include "Libs/GoogleAnalytics/GoogleAnalytics.hpp"
#include "Promo/ImageCache.hpp"
#include "Promo/PromoConfig.hpp"
#include "Promo/PromoData.hpp"
#include "Promo/PromoInfo.hpp"
#include "platform/anim/Timer.hpp"
#include "platform/core/Clock.hpp"
#include "platform/fs/Files.hpp"
#include "platform/net/Network.hpp"

#include <cmath>
#include <ctime>
#include <nlohmann/json.hpp>

namespace game {

// Null before `init` and after `reset`, so users test it first.
std::unique_ptr<GoogleAnalytics> PromoAnalytics;

namespace PromoLoader {

using nlohmann::json;

namespace {

// Tracking ids of the promo tracker (settings of the maker).
constexpr const char* kPromoTestTrackingId = "UA-00000000-3";
constexpr const char* kPromoTrackingId = "UA-00000000-4";
// The fetched reply waits under this name until it has been checked.
constexpr const char* kFetchFileName = "promoConfig.fetch.json";
// The built-in server the packaged configuration names; --server moves its addresses.
constexpr const char* kBuiltInServer = "http://127.0.0.1:8080";

// The request leaves once the intro runs: bringing up the network stack takes a while, and the reply
// only counts from the next start anyway.
constexpr double kFetchDelayMs = 1000;

// What outlives a single call: the start of `init` for the latency figure, the running request,
// and the timer that will start one. The two handles let `fetching` report and `reset` cancel at
// either stage.
struct State {
    double startMs = 0;
    platform::HttpRequest request;
    platform::TimerHandle pending;
};
State& state() {
    static State s;
    return s;
}

void exceptionHit(const std::string& text) {
    if (PromoAnalytics) PromoAnalytics->exception(text, false);
}

std::string onServer(std::string url) {
    const std::string builtIn = kBuiltInServer;
    // The "/" is part of the test so that an address with a longer port number does not match.
    // Addresses on other servers pass unchanged.
    if (serverBase() != builtIn && url.rfind(builtIn + "/", 0) == 0)
        url = serverBase() + url.substr(builtIn.size());
    return url;
}

bool isText(const json& o, const char* key) {
    return o.contains(key) && o[key].is_string();
}

// Sets the core values that the configuration has; false when any is missing.
bool setCoreValues() {
    // Values that are present are applied even when others are missing, so after a false result
    // the globals can be a mix of this configuration and earlier values.
    auto thankyou = PromoInfo::getAppConfig("thankyou");
    auto moregames = PromoInfo::getAppConfig("moregamesscene");
    if (thankyou) showThankYouScene = *thankyou;
    if (moregames) showMoreGamesScene = *moregames;
    // This asks whether the two optionals hold an answer, not what the answer is: a switch that is
    // off still counts as complete.
    bool complete = thankyou && moregames;
    auto text = [&](const char* key, std::string& global) {
        auto v = PromoInfo::getGlobalConfig(key);
        if (v && v->is_string())
            global = v->get<std::string>();
        else
            complete = false;
    };
    text("urlBase", urlBase);
    text("dlcUrlBase", dlcUrlBase);
    text("configname", configName);
    text("icons", iconsFolder);
    text("backgrounds", backgroundsFolder);
    urlBase = onServer(urlBase);
    dlcUrlBase = onServer(dlcUrlBase);
    auto frequency = PromoInfo::getGlobalConfig("frequency");
    // Overrides the number read from the state file, so `PromoData::init` has to run before this
    // function.
    if (frequency && frequency->is_number())
        promoFrequency = static_cast<int>(frequency->get<double>());
    else
        complete = false;
    return complete;
}

void fetchEnded(const platform::NetworkEvent& e) {
    // Cleared first, so that on each way out below `fetching` reports false and a finished request
    // is not cancelled later.
    state().request = {};
    auto fetched = PromoInfo::getCacheDirectory() / kFetchFileName;
    if (e.isError) {
        LOGGER.error("Promo", "Network error - download failed");
        exceptionHit("Failed to get remote config: " + e.response);
        platform::fs::removeFile(fetched);
        return;
    }
    // Only a whole 2xx reply that decodes and carries the core values replaces the cached copy; any
    // other reply leaves the day of the last fetch alone, so the next start asks again.
    std::optional<std::string> text;
    if (e.status >= 200 && e.status < 300 && e.saved) text = platform::fs::readFile(fetched);
    json config = text ? json::parse(*text, nullptr, false) : json();
    if (!text) {
        platform::fs::removeFile(fetched);
        LOGGER.error("Promo", "Promo config fetch answered with status " + std::to_string(e.status));
        exceptionHit("Failed to get remote config: status " + std::to_string(e.status));
        return;
    }
    // The check comes before the move, so a reply that cannot be used leaves the previous cached
    // copy in place.
    if (config.is_discarded() || !hasCoreValues(config)) {
        platform::fs::removeFile(fetched);
        LOGGER.error("Promo",
                     config.is_discarded() ? "Error parsing JSON" : "Core vars missing in fetched config");
        exceptionHit("Failed to get remote config: unusable reply");
        return;
    }
    if (!platform::fs::moveFile(fetched, PromoInfo::getCacheDirectory() / kConfigFileName)) {
        platform::fs::removeFile(fetched);
        LOGGER.error("Promo", "Could not store the fetched promo config");
        return;
    }
    promoLastLaunch = today();
    // Puts the new file into memory without calling `setCoreValues`; the pictures requested next
    // therefore still use the server folder chosen at start.
    checkCachedfile();
    ImageCache::fetchImages();
    // Counted from the start of `init`, so the figure includes the delay before the request and
    // the picture checks just made.
    double ms = platform::clock().nowMs() - state().startMs;
    if (PromoAnalytics) PromoAnalytics->event("Statistics", "ConfigLatency", "", ms);
    LOGGER.debug("Promo", "Config file fetch took " + std::to_string(static_cast<long long>(ms)) + " ms");
}

} // namespace

// Asks for everything `setCoreValues` needs plus a non-empty main menu list, so that a stored
// reply does not send the next start to the packaged copy. The two switches are not required,
// because `getAppConfig` reads a missing one as false.
bool hasCoreValues(const json& cfg) {
    if (!cfg.is_object()) return false;
    auto g = cfg.find("globalconfig");
    if (g == cfg.end() || !g->is_object()) return false;
    for (const char* key : {"urlBase", "dlcUrlBase", "configname", "icons", "backgrounds"})
        if (!isText(*g, key)) return false;
    if (!g->contains("frequency") || !(*g)["frequency"].is_number()) return false;
    if (!cfg.contains("appconfig") || !cfg["appconfig"].is_object()) return false;
    auto menu = cfg.find("mainmenu");
    return menu != cfg.end() && menu->is_object() && menu->contains("apps") && (*menu)["apps"].is_array() &&
           !(*menu)["apps"].empty();
}

// Compares days of the month only. With frequency 3 and a last fetch on day 10, day 12 is not due
// and day 13 is. A negative difference means a new month, as from day 30 to day 2, and is due; the
// marker 100 is always due the same way.
bool fetchDue(int day, int lastLaunch, int frequency, bool live) {
    return live || frequency <= day - lastLaunch || day - lastLaunch < 0;
}

int today() {
    // `epochSeconds` may carry a fraction, while `time_t` counts whole seconds here. The day is
    // taken in the device's local time zone.
    std::time_t t = static_cast<std::time_t>(std::floor(platform::clock().epochSeconds()));
    std::tm local{};
    localtime_r(&t, &local);
    return local.tm_mday;
}

// Replaces the configuration only after the text has parsed to an object; on false the old one
// stays. A missing file is not logged, as it is normal before the first fetch. Core values are not
// checked, so `init` has to do that.
bool load(const std::string& fileName, bool fromCaches) {
    std::optional<platform::fs::Path> path =
        fromCaches ? std::optional(PromoInfo::getCacheDirectory() / fileName)
                   : platform::fs::pathFor(fileName, platform::fs::BaseDir::Resource);
    auto text = path ? platform::fs::readFile(*path) : std::nullopt;
    if (!text) return false;
    json config = json::parse(*text, nullptr, false);
    if (config.is_discarded() || !config.is_object()) {
        LOGGER.error("Promo", "Error parsing JSON");
        return false;
    }
    PromoInfo::setConfig(std::move(config));
    return true;
}

bool checkCachedfile() {
    return load(kConfigFileName, true);
}

void init() {
    state().startMs = platform::clock().nowMs();
    // Built-in values go in first, so a core value absent from the configuration still has a
    // default to fall back on where `PromoConfig::init` sets one.
    PromoInfo::init();
    PromoAnalytics = std::make_unique<GoogleAnalytics>();
    PromoAnalytics->init({true, UUID, kPromoTestTrackingId, kPromoTrackingId, false, packageName});
    LOGGER.debug("Promo", std::string("Google Analytics enabled: ") + kPromoTrackingId);

    if (checkCachedfile()) {
        LOGGER.debug("Promo", "Loaded JSON from CACHE");
    } else {
        load(paths::kPromoConfig, false);
        LOGGER.debug("Promo", "Loaded JSON from BUNDLE");
    }
    // The saved position has to be loaded before the rotation moves, and the saved frequency
    // before the configuration overrides it.
    PromoData::init();
    bool complete = setCoreValues();
    // Kept for the fallback below. With the rotation on, three apps and a saved position of 2, the
    // first attempt may already have moved to 3; going back to 2 makes the second attempt end on 3
    // and not on 1.
    const int position = promoLastGame;
    bool selected = PromoInfo::selectNextPromoGame();
    if (!selected || !complete) {
        exceptionHit("Core vars missing in remote config, using bundle");
        LOGGER.error("Promo", "Error extracting core vars, reloading JSON from BUNDLE");
        // The broken copy's answers must not outlive it, and the rotation moves once per start.
        PromoInfo::forgetRememberedPaths();
        load(paths::kPromoConfig, false);
        // Makes the fetch due in `setupPromo`. It is set before the second selection so that the
        // save made there writes it to the state file too.
        promoLastLaunch = 100;
        promoLastGame = position;
        setCoreValues();
        PromoInfo::selectNextPromoGame();
    }
    setupPromo();
}

void setupPromo() {
    int day = today();
    LOGGER.debug("Promo", "Today: " + std::to_string(day) +
                              ", lastLaunch: " + std::to_string(promoLastLaunch) +
                              ", frequency: " + std::to_string(promoFrequency));
    // When a fetch is due, the pictures are checked after it has succeeded, against the new
    // configuration; otherwise they are checked right away against the loaded one.
    if (fetchDue(day, promoLastLaunch, promoFrequency, livePromoConfig)) {
        // The handle is kept so that `reset` can stop the timer before it fires.
        state().pending = platform::timers().performWithDelay(
            kFetchDelayMs, [](const platform::TimerEvent&) { fetchConfigFile(); });
    } else {
        LOGGER.debug("Promo", "Promo config up to date");
        ImageCache::fetchImages();
    }
}

void fetchConfigFile() {
    auto& net = platform::network();
    // One request at a time: two would write to the same fetch file.
    if (state().request) net.cancel(state().request);
    platform::RequestParams params;
    params.progress = true;
    state().request = net.download(
        PromoInfo::getConfigURL(), "GET",
        [](const platform::NetworkEvent& e) {
            // Progress reports are switched on above, so this callback also runs during the
            // transfer; those events are passed over.
            if (e.ended()) fetchEnded(e);
        },
        params, kFetchFileName, PromoInfo::getCacheDirectory());
}

// Covers both the waiting time before the request and the transfer itself.
bool fetching() {
    return static_cast<bool>(state().request) || state().pending.active();
}

void reset() {
    // Cancelling comes before the state is cleared, because the handles are lost with it.
    if (state().request) platform::network().cancel(state().request);
    state().pending.cancel();
    state() = {};
    PromoAnalytics.reset();
    PromoInfo::reset();
    PromoConfig::init();
    // These values are outside what `PromoConfig::init` restores, so they are put back one by one.
    promoLastGame = 0;
    promoLastLaunch = 1;
    promoFrequency = 1;
    showMoreGamesScene = false;
    dlcUrlBase.clear();
}

} // namespace PromoLoader
} // namespace game
