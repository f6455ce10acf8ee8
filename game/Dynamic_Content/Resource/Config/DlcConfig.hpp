#pragma once
// The compiled settings of the level packs: title bar colour and level list per pack id.
#include "Configs/GameConfig.hpp"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace game::dlcConfig {

/// Pack id -> settings ({`menuSceneHeadingColor`, `winParticles`, optional `cars`, `drivers`,
/// `levelFrameConfig`}), with the entry "default".
const nlohmann::json& config();
/// The settings of a pack, or null when it has none (the "default" entry is no pack's).
const nlohmann::json* settingsFor(const std::string& packId);
/// The pack's level list from its settings, or nothing when it has none.
std::optional<std::vector<LevelEntry>> levelsOf(const std::string& packId);
/// Clears the custom globals and copies the fields of the pack's settings (else of "default") into them.
void setCustomGlobals(const std::string& packageName);
/// The custom globals as the last `setCustomGlobals` left them.
const nlohmann::json& customGlobals();

} // namespace game::dlcConfig
