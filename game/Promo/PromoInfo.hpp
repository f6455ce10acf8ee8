#pragma once
// The one holder of the promo configuration: every question about it goes through here.
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace game::PromoInfo {

/// Sets the built-in promo defaults (`PromoConfig`).
void init();
/// Replaces the configuration in memory; the remembered paths keep their answers.
void setConfig(nlohmann::json config);
/// The whole configuration ({} before one is loaded).
const nlohmann::json& getInfo();
/// The caches folder: the configuration's copy and the downloaded promo images.
std::filesystem::path getCacheDirectory();
/// `urlBase` + `iconsFolder` + "/", or the experiment variants' folder.
std::string getIconsURL(bool isExperiment = false);
/// The configuration request: `urlBase` + `configName` + "?m=..&p=1&pn=..&l=..&ll=..[&c=1]".
std::string getConfigURL();
/// The app entry with this id, or nothing (logged).
std::optional<nlohmann::json> getAppInfo(const nlohmann::json& id);
/// The app's `experiment`, placing the user in it (`abExperiments`); nothing without one.
std::optional<nlohmann::json> getExperimentData(const nlohmann::json& id);
/// A value of `globalconfig`, or nothing.
std::optional<nlohmann::json> getGlobalConfig(const std::string& key);
/// True when the `appconfig` value is 1; nothing when the section is missing.
std::optional<bool> getAppConfig(const std::string& key);
/// Advances the rotation (or puts it on its first app) and saves it; false without a list.
bool selectNextPromoGame(bool useInterstitialConfig = false);
/// The app id at the rotation's position, or nothing.
std::optional<nlohmann::json> getCurrentPromoGameId(bool useInterstitialConfig = false);
/// The value at a dotted path ("mainmenu.apps"), or the default. A found value is remembered for
/// the run: a configuration loaded later does not change it.
nlohmann::json getValue(const std::string& path, const nlohmann::json& fallback = nullptr);
/// Forgets the remembered paths (the start-up fallback to the packaged copy, tests).
void forgetRememberedPaths();
/// The holder back to a new process: no configuration, nothing remembered (tests).
void reset();

} // namespace game::PromoInfo
