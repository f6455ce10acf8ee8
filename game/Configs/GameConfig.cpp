/*
 * Fills the app's settings for the running platform, supplies a fallback ad configuration, and
 * converts level entries to and from JSON. The two converters mirror each other: what the writer
 * produces, the reader takes back as an equal entry.
 */
#include "Configs/GameConfig.hpp"

#include "Classes/AdNetworks/AdTypes.hpp"
#include "Classes/Device.hpp"
#include "Classes/Globals.hpp"
#include "Scenes/SceneNames.hpp"

#include <climits>
#include <cmath>
#include <nlohmann/json.hpp>

namespace game {

GameConfigTable GameConfig;

namespace {
// Account settings of this build: the ad network's published sample ids, which only ever serve test ads.
constexpr const char* kAdmobAppId = "ca-app-pub-3940256099942544~3347511713";
constexpr const char* kAdmobInterstitialId = "ca-app-pub-3940256099942544/1033173712";
constexpr const char* kAdmobRewardedVideoId = "ca-app-pub-3940256099942544/5224354917";
constexpr const char* kGoogleAnalyticsId = "UA-00000000-1";
} // namespace

void loadGameConfig() {
    // Without this reset a second call would append ids 1 to 8 again and leave 16 levels. Off
    // Android the ad ids keep the defaults of the fresh table.
    GameConfig = {};
    if (device().platform == "android") {
        GameConfig.admobAppID = kAdmobAppId;
        GameConfig.admobInsterstitialID = kAdmobInterstitialId;
        GameConfig.admobRewardedVideoID = kAdmobRewardedVideoId;
    }
    GameConfig.googleAnalyticsID = kGoogleAnalyticsId;
    for (int id = 1; id <= 8; ++id)
        GameConfig.levels.push_back({id, "random", false, scenes::kCarSelectScene});
    packageName = "se.quorvel.brummo";
    appleID = "";
}

const nlohmann::json& defaultAdConfig() {
    static const nlohmann::json config = {
        {"enabled", true},
        {"dff", true},
        {ads::kInterstitial, {{"enabled", true}, {"network", {ads::kAdMob, ads::kKidoz}}}},
        {ads::kRewardedEntry, {{"enabled", true}, {"network", {ads::kAdMob, ads::kKidoz}}}},
        {ads::kPanelView, {{"enabled", false}, {"network", {ads::kKidoz}}, {"expandAfter", 180}}},
        {ads::kMenuSceneEntry, {{"enabled", true}, {"appId", 50}}},
        {ads::kLevelSceneEntry, {{"enabled", true}, {"appId", 74}}},
    };
    return config;
}

std::optional<LevelEntry> levelEntryFromJson(const nlohmann::json& j) {
    if (!j.is_object()) return std::nullopt;
    auto id = j.find("id");
    if (id == j.end() || !id->is_number()) return std::nullopt;
    // Reading as double lets 3 and 3.0 both give id 3, while 3.5 fails the floor test. The range
    // test is negated so that NaN, which fails both comparisons, is refused too.
    double value = id->get<double>();
    // Range first: converting a double beyond int (1e20 in a saved file) is undefined.
    if (!(value >= INT_MIN && value <= INT_MAX) || value != std::floor(value)) return std::nullopt;
    LevelEntry e;
    e.id = static_cast<int>(value);
    // The optional fields are forgiving: a missing one, or one of the wrong type, keeps its
    // default and doesn't reject the entry.
    if (auto w = j.find("winParticle"); w != j.end() && w->is_string()) e.winParticle = w->get<std::string>();
    if (auto l = j.find("lockLevel"); l != j.end() && l->is_boolean()) e.lockLevel = l->get<bool>();
    if (auto s = j.find("levelSelectedScene"); s != j.end() && s->is_string())
        e.levelSelectedScene = s->get<std::string>();
    return e;
}

nlohmann::json levelEntryToJson(const LevelEntry& e) {
    nlohmann::json j = {{"id", e.id}, {"winParticle", e.winParticle}, {"lockLevel", e.lockLevel}};
    // Left out when absent, so reading back gives an absent screen again and not an empty name.
    if (e.levelSelectedScene) j["levelSelectedScene"] = *e.levelSelectedScene;
    return j;
}

} // namespace game
