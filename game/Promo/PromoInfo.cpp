/*
 * Answers questions about the promo configuration, which is held in memory as one JSON object.
 * `PromoLoader` hands a parsed file to `setConfig`; the getters then read that object. `getValue`
 * also keeps each value it has found, so the rotation and other dotted paths stay the same for the
 * run even when a fetched configuration replaces the object. App entries and the two config
 * sections are read from the current object each time.
 */
#include "Promo/PromoInfo.hpp"

#include "Classes/Device.hpp"
#include "Classes/Globals.hpp"
#include "Promo/PromoConfig.hpp"
#include "Promo/PromoData.hpp"
#include "platform/core/Random.hpp"
#include "platform/fs/Files.hpp"

#include <algorithm>
#include <cctype>
#include <map>

namespace game::PromoInfo {

using nlohmann::json;

namespace {

json& config() {
    static json c = json::object();
    return c;
}
std::map<std::string, json>& remembered() {
    static std::map<std::string, json> m;
    return m;
}

std::string lower(std::string s) {
    // `tolower` is undefined for negative values, hence the unsigned parameter.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

const char* kNoApps = "'apps' section not found or is empty in promo config file";
const char* kNoRotation = "'mainmenu' section not found or is empty in promo config file";

// The pointer leads into the held configuration and dangles once `setConfig` replaces it, so the
// public functions return copies. Ids are compared as JSON values: the number 5 does not match the
// text "5". With duplicate ids the first entry wins.
const json* findApp(const json& id) {
    const json& cfg = config();
    auto apps = cfg.find("apps");
    if (apps == cfg.end() || !apps->is_array() || apps->empty()) {
        LOGGER.error("Promo", kNoApps);
        return nullptr;
    }
    for (const auto& e : *apps)
        if (e.is_object() && e.contains("id") && e["id"] == id) return &e;
    return nullptr;
}

// The rotation list, or nothing (logged) when it is missing or empty.
std::optional<json> rotation(bool useInterstitialConfig) {
    // Read through `getValue`, so once found the list keeps its length and order for the run, and
    // a saved position keeps its meaning.
    json list = getValue(useInterstitialConfig ? "gridinterstitial.apps" : "mainmenu.apps");
    if (!list.is_array() || list.empty()) {
        LOGGER.error("Promo", kNoRotation);
        return std::nullopt;
    }
    return list;
}

} // namespace

void init() {
    PromoConfig::init();
}

void setConfig(json c) {
    // Anything but an object becomes {}, which lets the getters call `find` without checking the
    // root.
    config() = c.is_object() ? std::move(c) : json::object();
}

const json& getInfo() {
    return config();
}

std::filesystem::path getCacheDirectory() {
    return platform::fs::baseDir(platform::fs::BaseDir::Caches);
}

std::string getIconsURL(bool isExperiment) {
    return urlBase + (isExperiment ? experimentIconsFolder : iconsFolder) + "/";
}

std::string getConfigURL() {
    const auto& d = device();
    // The language is the part before the first "_" or "-": "pt-BR" gives l=pt and ll=pt-br.
    // Without a separator the whole locale is used. A simulator fixes only the language; ll still
    // follows the device.
    std::string language = isSimulator() ? "en" : lower(d.locale.substr(0, d.locale.find_first_of("_-")));
    std::string url = (promoLocalMode ? localUrlBase : urlBase) + configName + "?m=" + Market +
                      "&p=1&pn=" + packageName + "&l=" + language + "&ll=" + lower(d.locale);
    if (livePromoConfig) url += "&c=1";
    LOGGER.debug("Promo", "URL " + url);
    return url;
}

std::optional<json> getAppInfo(const json& id) {
    // Tested here as well so that a missing list logs its own message and not also "App ID not
    // found".
    if (config().find("apps") == config().end() || !config()["apps"].is_array() || config()["apps"].empty()) {
        LOGGER.error("Promo", kNoApps);
        return std::nullopt;
    }
    const json* e = findApp(id);
    if (!e) {
        LOGGER.error("Promo", "App ID " + id.dump() + " not found or is empty in promo config file");
        return std::nullopt;
    }
    return *e;
}

// The choice is stored per package in `abExperiments` and kept while the experiment's name stays
// the same; a new name draws again. The caller gets the experiment's section, not the chosen icon.
std::optional<json> getExperimentData(const json& id) {
    const json* e = findApp(id);
    if (!e) {
        LOGGER.error("Promo", kNoApps);
        return std::nullopt;
    }
    auto exp = e->find("experiment");
    if (exp == e->end() || !exp->is_object()) return std::nullopt;
    std::string name = exp->value("name", "");
    std::string package = e->value("package", "");
    auto stored = abExperiments.find(package);
    if (stored != abExperiments.end() && stored->second.experimentName == name) {
        LOGGER.debug("Promo", "A/B test: Continuing experiment: '" + name + "'");
        return *exp;
    }
    // The regular icon is the first candidate and so acts as the control group. With icon1 and
    // icon2 there are three candidates, and a pick of 3 takes index 2, which is icon2.
    std::vector<std::string> candidates{e->value("icon", "")};
    for (int i = 1;; ++i) {
        auto v = exp->find("icon" + std::to_string(i));
        if (v == exp->end() || !v->is_string()) break;
        candidates.push_back(v->get<std::string>());
    }
    auto pick =
        static_cast<std::size_t>(platform::random().integer(1, static_cast<std::int64_t>(candidates.size())));
    abExperiments[package] = {name, candidates[pick - 1]};
    LOGGER.debug("Promo", "A/B test: New experiment: " + name);
    return *exp;
}

std::optional<json> getGlobalConfig(const std::string& key) {
    auto section = config().find("globalconfig");
    if (section == config().end() || !section->is_object()) {
        LOGGER.error("Promo", "'globalconfig' section has no entry for value: " + key);
        return std::nullopt;
    }
    auto v = section->find(key);
    if (v == section->end()) return std::nullopt;
    return *v;
}

std::optional<bool> getAppConfig(const std::string& key) {
    auto section = config().find("appconfig");
    if (section == config().end() || !section->is_object()) {
        LOGGER.warning("Promo", "'appconfig' section has no entry for value: " + key);
        return std::nullopt;
    }
    auto v = section->find(key);
    // In a section that exists, a missing key or a JSON `true` counts as false; it takes the
    // number 1 to switch a value on.
    return v != section->end() && v->is_number() && v->get<double>() == 1;
}

bool selectNextPromoGame(bool useInterstitialConfig) {
    // The position changes before the list is known to exist, so after a false return the global
    // has moved but nothing was saved. `PromoLoader::init` puts the old value back for this
    // reason.
    promoLastGame = showMoreGamesScene ? promoLastGame + 1 : 1;
    auto list = rotation(useInterstitialConfig);
    if (!list) return false;
    // Wraps to the first app: with three apps, position 3 becomes 4 and then 1. This also repairs
    // a position saved for a longer list.
    if (promoLastGame > static_cast<int>(list->size()) || promoLastGame < 1) promoLastGame = 1;
    PromoData::save();
    return true;
}

std::optional<json> getCurrentPromoGameId(bool useInterstitialConfig) {
    auto list = rotation(useInterstitialConfig);
    // The range is tested again because the position may have been set on the other list, which
    // can be shorter, or may still be 0.
    if (!list || promoLastGame < 1 || promoLastGame > static_cast<int>(list->size())) return std::nullopt;
    return (*list)[static_cast<std::size_t>(promoLastGame - 1)];
}

// Walks one object level per dot: "mainmenu.apps" looks up "mainmenu" and then "apps" inside it. A
// path that fails returns the fallback and is not remembered, so a later configuration can still
// supply it.
json getValue(const std::string& path, const json& fallback) {
    auto it = remembered().find(path);
    if (it != remembered().end()) return it->second;
    const json* node = &config();
    std::size_t start = 0;
    while (true) {
        std::size_t dot = path.find('.', start);
        std::string step = path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (!node->is_object()) return fallback;
        auto next = node->find(step);
        if (next == node->end()) return fallback;
        node = &*next;
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    remembered()[path] = *node;
    return *node;
}

void forgetRememberedPaths() {
    remembered().clear();
}

void reset() {
    config() = json::object();
    remembered().clear();
}

} // namespace game::PromoInfo
