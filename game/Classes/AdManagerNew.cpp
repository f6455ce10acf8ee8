/*
 * Decides which ad network serves each type of ad and passes load, show and hide requests on to
 * that network's adapter. init picks one configuration, builds an ordered waterfall of networks
 * per ad type and starts the networks named there; the other calls work from what it leaves
 * behind, so it comes first. Loads are answered through a listener: a failed load moves on to the
 * next network in the waterfall, while a failed start takes the network out of the waterfalls. The
 * configuration is kept in two forms, stored_ for looking up whether an ad type is enabled and one
 * entry per type or scene for the screens.
 */
#include "Classes/AdManagerNew.hpp"

#include "Classes/AdNetworks/AdMobAdManager.hpp"
#include "Classes/AdNetworks/AdTypes.hpp"
#include "Classes/AdNetworks/HouseAdManager.hpp"
#include "Classes/AdNetworks/KidozAdManager.hpp"
#include "Classes/Device.hpp"
#include "Classes/GDPRManager.hpp"
#include "Classes/Globals.hpp"
#include "Classes/Markets.hpp"
#include "platform/core/Clock.hpp"

#include <algorithm>

namespace game {

namespace {

using json = nlohmann::json;

// One shared empty list, so that waterfall() can return a reference even for a type that has none.
const std::vector<std::string>& noNetworks() {
    static const std::vector<std::string> none;
    return none;
}

// Only a real true counts. A missing flag, the number 1 or the text "true" all leave the entry
// disabled.
bool enabledEntry(const json& entry) {
    if (!entry.is_object()) return false;
    auto it = entry.find("enabled");
    return it != entry.end() && it->is_boolean() && it->get<bool>();
}

// Gives a copy, or a null value if the key is missing. find on something that is not an object
// also ends here as missing.
json entryOf(const json& config, const char* key) {
    auto it = config.find(key);
    return it != config.end() ? *it : json();
}

// An entry as the screens read it: a table whose `enabled` is a flag. A remote entry of another shape
// counts as missing, and an `enabled` that is not a flag as false, so no reader trips over it.
json screenEntry(const json& config, const char* key) {
    json entry = entryOf(config, key);
    // A missing entry stays null on purpose, since getConfigForAdType turns null into a null
    // pointer.
    if (entry.is_null()) return entry;
    if (!entry.is_object()) {
        LOGGER.warning("Ads",
                       std::string("Ignoring the ") + key + " entry of the configuration: not a table");
        return json();
    }
    if (entry.contains("enabled") && !entry["enabled"].is_boolean()) {
        LOGGER.warning("Ads",
                       std::string("The ") + key + " entry's enabled is not true or false, taken as false");
        entry["enabled"] = false;
    }
    return entry;
}

// A single name counts as a list of one.
std::vector<std::string> networksOf(const json& entry) {
    // Keeps the order of the configuration, which becomes the order of the waterfall. Items that
    // are not text are skipped: ["a", 5, "b"] gives a and b.
    std::vector<std::string> out;
    if (!entry.is_object()) return out;
    auto it = entry.find("network");
    if (it == entry.end()) return out;
    if (it->is_string()) out.push_back(it->get<std::string>());
    if (it->is_array())
        for (const auto& n : *it)
            if (n.is_string()) out.push_back(n.get<std::string>());
    return out;
}

std::string valueText(const json& config, const char* key) {
    auto it = config.find(key);
    return it == config.end() ? "nil" : it->dump();
}

} // namespace

// The lists say which networks may serve a type; init drops other names from the waterfalls.
// noAdMarket_ starts from the market, and init can also set it but does not clear it.
AdManagerNew::AdManagerNew()
    : supportedNetworks_{{ads::kInterstitial, {ads::kHouse, ads::kAdMob, ads::kKidoz}},
                         {ads::kRewardedVideo, {ads::kHouse, ads::kAdMob, ads::kKidoz}},
                         {ads::kPanelView, {ads::kKidoz}}},
      noAdMarket_(Market == markets::kAmazon || Market == markets::kApple) {}

AdManagerNew::~AdManagerNew() = default;

// Gives nothing for other platforms and for versions whose shortened forms are not in the table.
// "4.4.4" is cut to "4.4" and gives 19.
std::optional<int> AdManagerNew::androidApiLevel(const platform::DeviceProfile& d) {
    if (d.platform != "android") return std::nullopt;
    static const std::map<std::string, int> apiLevels = {{"4.4", 19}, {"5.0", 21}, {"5.1", 22}, {"6.0", 23},
                                                         {"7.0", 24}, {"7.1", 25}, {"8.0", 26}, {"8.1", 27},
                                                         {"9", 28},   {"10", 29},  {"11", 30},  {"12", 31},
                                                         {"12L", 32}, {"13", 33},  {"14", 34},  {"15", 35}};
    // "8.1.0" is looked up as "8.1.0", then "8.1", then "8".
    for (std::string v = d.platformVersion; !v.empty();) {
        auto it = apiLevels.find(v);
        if (it != apiLevels.end()) return it->second;
        auto dot = v.find_last_of('.');
        if (dot == std::string::npos) break;
        v.resize(dot);
    }
    return std::nullopt;
}

// The reference points into waterfall_, so a caller that may remove networks while it loops has to
// copy the list first.
const std::vector<std::string>& AdManagerNew::waterfall(const std::string& type) const {
    auto it = waterfall_.find(type);
    return it == waterfall_.end() ? noNetworks() : it->second;
}

// Only looks up. It gives null for a network that no waterfall has named so far, so callers check
// the result.
AdNetworkAdapter* AdManagerNew::adapter(const std::string& network) const {
    auto it = adapters_.find(network);
    return it == adapters_.end() ? nullptr : it->second.get();
}

// Makes the adapter on first use and returns the same one afterwards, also after a second init.
// Callers pass only names from the supported lists, so the last branch is reached for the house
// network alone.
AdNetworkAdapter& AdManagerNew::loadAdapter(const std::string& network) {
    auto& slot = adapters_[network];
    if (!slot) {
        if (network == ads::kAdMob)
            slot = std::make_unique<AdMobAdManager>();
        else if (network == ads::kKidoz)
            slot = std::make_unique<KidozAdManager>();
        else
            slot = std::make_unique<HouseAdManager>();
    }
    return *slot;
}

// True from the moment a start is requested, not from its success; networkFailed takes the name
// out again.
bool AdManagerNew::started(const std::string& network) const {
    return std::find(initedNetworks_.begin(), initedNetworks_.end(), network) != initedNetworks_.end();
}

// Only writes to the log. The target's name is looked up among the promo apps by id, and the
// comparison includes the JSON type, so the text "5" does not match the number 5. Without a match
// the log says "Unknown app".
void AdManagerNew::logSlot(const char* label, const json& slot, const json& promo) const {
    if (!enabledEntry(slot)) {
        LOGGER.debug("Ads", std::string(label) + " ads are disabled in config");
        return;
    }
    std::string name = "Unknown app";
    json appId = slot.contains("appId") ? slot["appId"] : json();
    if (promo.is_object() && promo.contains("apps") && promo["apps"].is_array())
        for (const auto& app : promo["apps"])
            if (app.is_object() && app.contains("id") && app["id"] == appId && app.contains("name") &&
                app["name"].is_string())
                name = app["name"].get<std::string>();
    LOGGER.debug("Ads", std::string(label) + " ads enabled, target is " + name + " (ID " +
                            (appId.is_string() ? appId.get<std::string>() : appId.dump()) + ")");
}

// Runs its steps in order and can end early at the consent gate or when ads are off. With
// checkConsent false the consent level is not looked at. The networks started in the last step
// report back through callbacks, possibly after init has returned.
void AdManagerNew::init(bool checkConsent) {
    // 1. The configuration: the promo configuration's, else the packaged default, whole.
    json promo = promoConfig ? promoConfig() : json::object();
    json config;
    auto remote = promo.is_object() ? promo.find("adConfig") : promo.end();
    // A remote table is used only if it is a non-empty object. It is not merged with the default,
    // so an entry it lacks is simply missing.
    if (promo.is_object() && remote != promo.end() && remote->is_object() && !remote->empty()) {
        LOGGER.debug("Ads", "Found remote configuration");
        config = *remote;
    } else {
        LOGGER.debug("Ads", "Did not find remote configuration");
        if (defaultAdConfig().is_object() && !defaultAdConfig().empty()) {
            LOGGER.debug("Ads", "Found GameConfig configuration");
            config = defaultAdConfig();
        } else {
            LOGGER.debug("Ads", "Did not find any configuration, disabling ads");
            // With this stand-alone flag, step 5 ends the init.
            config = json{{"enabled", false}};
        }
    }
    // Ads stay designed for families whatever a remote table says.
    config["dff"] = true;

    // 2. Android API level 27 gets no ads.
    if (!isSimulator()) {
        if (auto level = androidApiLevel(device())) {
            LOGGER.debug("Ads", "Android API level " + std::to_string(*level));
            // Treated like a market without ads, so the cross-promotion slots in step 5 remain
            // possible.
            if (*level == 27) {
                LOGGER.warning("Ads", "Not initing ads, Android API level " + std::to_string(*level));
                noAdMarket_ = true;
            }
        }
    }

    // 3. The stored copy and the per-type entries, empty until the end.
    stored_ = config;
    // Rewarded ads have one name as a configuration entry and another as an ad type. stored_ is
    // searched by type, so its entry is renamed here, while config keeps the entry name for the
    // steps below.
    if (stored_.contains(ads::kRewardedEntry)) {
        stored_[ads::kRewardedVideo] = stored_[ads::kRewardedEntry];
        stored_.erase(ads::kRewardedEntry);
    }
    // Empty tables rather than null, so that after an early return getConfigForAdType still hands
    // out a table.
    interstitialConfig_ = rewardedConfig_ = panelConfig_ = levelSceneConfig_ = menuSceneConfig_ =
        json::object();

    // 4. The consent gate.
    if (checkConsent && !noAdMarket_) {
        // Without a consent manager the level counts as undefined and, as the user cannot be shown
        // to be outside the EU, init stops. An undefined level outside the EU is set to 2 and init
        // goes on.
        int level = gdpr ? gdpr->get_consent() : -1;
        if (level == -1) {
            if (gdpr && !gdpr->is_eu()) {
                LOGGER.debug("Ads", "Non-EU user, setting GDPR consent (level 2), continuing init");
                gdpr->set_consent(2);
            } else {
                LOGGER.debug("Ads", "EU user with undefined consent (level -1), aborting init");
                // No network has been started at this point. Once a consent level is set, a new
                // call of init goes through all the steps again.
                return;
            }
        } else if (level == 1 || level == 2) {
            LOGGER.debug("Ads", "User with consent (level " + std::to_string(level) + "), continuing init");
        }
    } else if (noAdMarket_) {
        LOGGER.debug("Ads", "Not displaying ads on this market, ignoring consent check");
    }

    // 5. Disabled: no network starts; on a no-ad market the cross-promotion slots live on.
    bool enabled = enabledEntry(config);
    if (offlineMode || !enabled || noAdMarket_) {
        LOGGER.debug("Ads", "Ads Disabled, not initialized (see dump)");
        LOGGER.dump("Ads", std::string("offlineMode: ") + (offlineMode ? "true" : "false"));
        LOGGER.dump("Ads", "enabled: " + valueText(config, "enabled"));
        if (!enabled) LOGGER.warning("Ads", "Ads disabled in config");
        // A missing flag, or one that is not true or false, also disables ads but is not an
        // explicit no. On a market without ads a configuration without the flag therefore keeps
        // its scene slots, while "enabled": false drops them too.
        auto flag = config.find("enabled");
        bool explicitlyOff = flag != config.end() && flag->is_boolean() && !flag->get<bool>();
        if (noAdMarket_ && !explicitlyOff) {
            LOGGER.warning("Ads", "App configured for " + Market + ", third-party ads disabled!!!");
            json level = screenEntry(config, ads::kLevelSceneEntry),
                 menu = screenEntry(config, ads::kMenuSceneEntry);
            // Only enabled slots are stored here; the others stay the empty table set in step 3.
            if (enabledEntry(level)) levelSceneConfig_ = level;
            if (enabledEntry(menu)) menuSceneConfig_ = menu;
            logSlot("LevelScene", level, promo);
            logSlot("MenuScene", menu, promo);
        }
        return;
    }

    // 6. The waterfalls, built afresh: a second init replaces what the first built.
    waterfall_.clear();
    // The house network needs no start, so it counts as started from the beginning, and
    // initNetworks passes over it.
    initedNetworks_ = {ads::kHouse};
    // Pairs the entry's name in the configuration with the ad type used as the key of the
    // waterfalls; only the rewarded pair differs.
    const std::vector<std::pair<const char*, const char*>> kinds = {
        {ads::kInterstitial, ads::kInterstitial},
        {ads::kRewardedEntry, ads::kRewardedVideo},
        {ads::kPanelView, ads::kPanelView}};
    for (const auto& [key, type] : kinds) {
        // A disabled or missing entry leaves its type without a waterfall, so waterfall() returns
        // the empty list for it. Unsupported names are dropped without a word here and logged in
        // step 9.
        json entry = entryOf(config, key);
        if (!enabledEntry(entry)) continue;
        const auto& supported = supportedNetworks_[type];
        for (const auto& n : networksOf(entry))
            if (std::find(supported.begin(), supported.end(), n) != supported.end())
                waterfall_[type].push_back(n);
    }
    // 7. One adapter per network named.
    for (const auto& [type, list] : waterfall_)
        for (const auto& n : list)
            loadAdapter(n);
    // 8. The per-type entries.
    interstitialConfig_ = screenEntry(config, ads::kInterstitial);
    // Read from config and not from stored_, because only config still has the entry name.
    // Disabled entries are kept as well, and a missing one becomes null.
    rewardedConfig_ = screenEntry(config, ads::kRewardedEntry);
    panelConfig_ = screenEntry(config, ads::kPanelView);
    levelSceneConfig_ = screenEntry(config, ads::kLevelSceneEntry);
    menuSceneConfig_ = screenEntry(config, ads::kMenuSceneEntry);
    // 9. The set-up, logged.
    const std::vector<std::tuple<const char*, const char*, const char*, const char*>> names = {
        {ads::kInterstitial, ads::kInterstitial, "Interstitial", "interstitial"},
        {ads::kRewardedEntry, ads::kRewardedVideo, "Rewarded", "rewarded"},
        {ads::kPanelView, ads::kPanelView, "panelView", "panelView"}};
    for (const auto& [key, type, label, lower] : names) {
        json entry = entryOf(config, key);
        if (!enabledEntry(entry)) {
            LOGGER.debug("Ads", std::string(label) + " ads are disabled in config");
            continue;
        }
        const auto& supported = supportedNetworks_[type];
        // Counts from 1 over the names networksOf returned, so an unknown second name is reported
        // at position 2.
        int i = 0;
        for (const auto& n : networksOf(entry)) {
            ++i;
            if (std::find(supported.begin(), supported.end(), n) != supported.end())
                LOGGER.debug("Ads", std::string(label) + " ads enabled, provider " + std::to_string(i) +
                                        " is: " + n);
            else
                LOGGER.error("Ads", std::string("Unknown ") + lower + " network found: " + n +
                                        " at table position " + std::to_string(i));
        }
    }
    logSlot("LevelScene", levelSceneConfig_, promo);
    logSlot("MenuScene", menuSceneConfig_, promo);
    // 10.
    initNetworks();
}

// Starts each network at most once even if several types name it, as started() already holds after
// the first request. Offline and on a simulator nothing is started, although the waterfalls are in
// place.
void AdManagerNew::initNetworks() {
    if (offlineMode || isSimulator()) return;
    for (const char* type : {ads::kInterstitial, ads::kRewardedVideo, ads::kPanelView}) {
        std::vector<std::string> list = waterfall(type); // a failed start changes the waterfall
        for (const auto& n : list) {
            if (started(n)) continue;
            if (n == ads::kAdMob)
                startAdMob();
            else if (n == ads::kKidoz)
                startKidoz();
        }
    }
}

void AdManagerNew::startAdMob() {
    if (GameConfig.admobAppID.empty()) {
        LOGGER.warning("Ads", "No AdMob app ID set, cannot call init!");
        // Without an id the network cannot work, so it leaves the waterfalls and the networks
        // behind it move up.
        networkFailed(ads::kAdMob);
        return;
    }
    // Listed before the answer is in, so that the next type in initNetworks does not start it
    // again. If the start fails, networkFailed removes it.
    initedNetworks_.push_back(ads::kAdMob);
    // The cast holds because loadAdapter makes an AdMobAdManager for this name and for no other.
    auto& admob = static_cast<AdMobAdManager&>(loadAdapter(ads::kAdMob));
    AdMobIds ids{GameConfig.admobAppID, GameConfig.admobInsterstitialID, GameConfig.admobRewardedVideoID};
    // init puts dff = true into the configuration before copying it to stored_, so this is true
    // when called from there.
    bool dff = stored_.value("dff", false) == true;
    admob.init(
        ids,
        [this](bool ok) {
            if (!ok) {
                LOGGER.debug("Ads", "Init fail: Admob");
                networkFailed(ads::kAdMob);
                return;
            }
            LOGGER.debug("Ads", "Init success: Admob");
            for (const char* type : {ads::kInterstitial, ads::kRewardedVideo, ads::kPanelView}) {
                const auto& list = waterfall(type);
                // Only a type where AdMob comes first is loaded right away. With house before
                // AdMob, AdMob's turn comes through onLoaded when the house load fails.
                if (list.empty() || list.front() != ads::kAdMob) continue;
                for (const auto& n : std::vector<std::string>(list))
                    if (n == ads::kAdMob) cache(std::string(ads::kAdMob), type);
            }
        },
        dff);
}

void AdManagerNew::startKidoz() {
    // Same course as startAdMob: without an id the network is dropped, otherwise it is listed
    // first and the callback loads the types it leads. The callback holds this, so the manager has
    // to live until the answer arrives.
    if (kidozAdConfig.publisherID.empty()) {
        LOGGER.warning("Ads", "No Kidoz ID set, cannot call init!");
        networkFailed(ads::kKidoz);
        return;
    }
    initedNetworks_.push_back(ads::kKidoz);
    auto& kidoz = static_cast<KidozAdManager&>(loadAdapter(ads::kKidoz));
    kidoz.init(kidozAdConfig.publisherID, kidozAdConfig.securityToken, [this](bool ok) {
        if (!ok) {
            LOGGER.debug("Ads", "Init fail: Kidoz");
            networkFailed(ads::kKidoz);
            return;
        }
        LOGGER.debug("Ads", "Init success: Kidoz");
        for (const char* type : {ads::kInterstitial, ads::kRewardedVideo, ads::kPanelView}) {
            const auto& list = waterfall(type);
            if (list.empty() || list.front() != ads::kKidoz) continue;
            // A panel needs to know where to sit, so it is loaded here only if a position is
            // configured. The other types need no options.
            if (std::string(type) != ads::kPanelView)
                cache(std::string(ads::kKidoz), type);
            else if (!kidozAdConfig.adPosition.empty())
                cache(std::string(ads::kKidoz), type,
                      {{"adPosition", kidozAdConfig.adPosition},
                       {"handlePosition", kidozAdConfig.handlePosition}});
        }
    });
}

// Takes the network out of the started list and out of every type's waterfall, so later lookups
// pass to the next one.
void AdManagerNew::networkFailed(const std::string& network) {
    auto last = std::find(initedNetworks_.rbegin(), initedNetworks_.rend(), network);
    if (last != initedNetworks_.rend()) {
        // base() of a reverse iterator points one element further on, hence the step with next. In
        // {house, AdMob, Kidoz} the reverse search stops at AdMob, next moves to house, and its
        // base is AdMob, the element to erase.
        initedNetworks_.erase(std::next(last).base());
        LOGGER.dump("Ads", "Removed " + network + " from initedNetworks table.");
    }
    for (auto& [type, list] : waterfall_) {
        auto it = std::find(list.rbegin(), list.rend(), network);
        if (it == list.rend()) continue;
        list.erase(std::next(it).base());
        LOGGER.dump("Ads", "Removed " + network + " from waterfall " + type + " table.");
    }
}

// With a network given, exactly that one is asked to load, without checking that it has started.
// Without one, the first started network in the waterfall is asked and the search ends there; the
// networks behind it get their turn only if onLoaded reports a failure.
void AdManagerNew::cache(const std::optional<std::string>& network, const std::string& type,
                         const json& options) {
    auto listener = [this](const std::string& n, const std::string& t, bool ok) { onLoaded(n, t, ok); };
    if (network) {
        if (auto* a = adapter(*network)) a->load(type, options, listener);
        return;
    }
    for (const auto& n : waterfall(type)) {
        if (!started(n)) continue;
        LOGGER.debug("Ads", "Caching " + n + ", " + type);
        if (auto* a = adapter(n)) a->load(type, options, listener);
        return;
    }
}

// Continues the waterfall after a failed load: with {house, AdMob, Kidoz} a house failure loads
// AdMob, and an AdMob failure loads Kidoz. The last network has no successor, so the chain ends
// there until the next request. A successor that has not started is not loaded.
void AdManagerNew::onLoaded(const std::string& network, const std::string& type, bool success) {
    if (success) {
        LOGGER.debug("Ads", "Cache success: " + network + ", " + type);
        return;
    }
    LOGGER.debug("Ads", "Cache fail: " + network + ", " + type);
    const auto& list = waterfall(type);
    for (std::size_t i = 0; i + 1 < list.size(); ++i)
        if (list[i] == network && started(list[i + 1])) {
            cache(list[i + 1], type);
            return;
        }
}

// Returns the first network in waterfall order that has an ad ready. This is more than a query:
// when none is ready it begins a load and returns nothing, so the caller has to ask again later.
std::optional<std::string> AdManagerNew::getNetwork(const std::string& type) {
    bool enabled = enabledEntry(entryOf(stored_, type.c_str()));
    for (const auto& n : waterfall(type)) {
        auto* a = adapter(n);
        if (a && a->isLoaded(type) && enabled) return n;
    }
    cache(std::nullopt, type);
    return std::nullopt;
}

// Shows nothing if no ad is ready, but the lookup has then already begun a load for the next try.
void AdManagerNew::show(const std::string& type) {
    auto network = getNetwork(type);
    if (!network) return;
    // Not null here, because getNetwork returns a name only after finding its adapter.
    auto* a = adapter(*network);
    if (type != ads::kPanelView) {
        a->show(type);
        return;
    }
    // The panel opens by itself once more than expandAfter seconds have passed since
    // panelTimeStamp, and the stamp then moves to now. With 300 and a stamp of 1000 that happens
    // at 1301 but not at 1300. A stamp of 0 turns this off, as does an expandAfter that is missing
    // or not a number.
    auto expand = panelConfig_.is_object() ? panelConfig_.find("expandAfter") : panelConfig_.end();
    if (panelConfig_.is_object() && expand != panelConfig_.end() && expand->is_number() &&
        panelTimeStamp != 0) {
        double now = platform::clock().epochSeconds();
        if (now - static_cast<double>(panelTimeStamp) > expand->get<double>()) {
            panelTimeStamp = static_cast<std::int64_t>(now);
            a->show(type, {{"open", true}});
        }
    }
    a->show(type);
}

// Uses the same lookup as show, so if no ad of the type is ready nothing is hidden and a load
// begins instead.
void AdManagerNew::hide(const std::string& type) {
    if (auto network = getNetwork(type))
        if (auto* a = adapter(*network)) a->hide(type);
}

// The callback is dropped if the network has no adapter yet, so set it after init has named the
// network.
void AdManagerNew::setCallback(const std::string& network, AdNetworkAdapter::CloseCallback callback) {
    if (auto* a = adapter(network)) a->setCallback(std::move(callback));
}

// Reads the entries of the three ad types in stored_ and says nothing about whether an ad is
// loaded or a network has started.
bool AdManagerNew::areAdsEnabled() const {
    if (offlineMode) return false;
    for (const char* type : {ads::kRewardedVideo, ads::kInterstitial, ads::kPanelView})
        if (enabledEntry(entryOf(stored_, type))) return true;
    return false;
}

// The result says whether the panel was shown, so hiding returns false even when it worked. Only
// Kidoz is asked, as it is the only network supported for panels.
bool AdManagerNew::showLevelScenePanel(bool show) {
    if (offlineMode || isSimulator() || !areAdsEnabled()) return false;
    auto* kidoz = adapter(ads::kKidoz);
    bool ready = kidoz && kidoz->isLoaded(ads::kPanelView);
    if (show) {
        if (!ready) return false;
        // this-> is needed because the parameter show hides the method of the same name.
        this->show(ads::kPanelView);
        return true;
    }
    if (ready) hide(ads::kPanelView);
    return false;
}

// An unknown name gives an empty table, and a known entry missing from the configuration gives a
// null pointer, so callers must check. The pointer refers to a member, whose content the next init
// replaces.
const nlohmann::json* AdManagerNew::getConfigForAdType(const std::string& name) const {
    static const json empty = json::object();
    const json* entry = &empty;
    if (name == ads::kInterstitial) entry = &interstitialConfig_;
    if (name == ads::kRewardedEntry) entry = &rewardedConfig_;
    if (name == ads::kPanelView) entry = &panelConfig_;
    if (name == ads::kLevelSceneEntry) entry = &levelSceneConfig_;
    if (name == ads::kMenuSceneEntry) entry = &menuSceneConfig_;
    return entry->is_null() ? nullptr : entry;
}

} // namespace game
