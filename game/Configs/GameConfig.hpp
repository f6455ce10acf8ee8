#pragma once
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

namespace game {

/// One level of a level list (built-in, saved, or a pack's).
struct LevelEntry {
    int id = 0;                                    ///< level number: "world<id>.json", tile "<id>.png"
    std::string winParticle = "random";            ///< kept for the file; not read by this app
    bool lockLevel = false;                        ///< kept for the file; locks follow from progress
    std::optional<std::string> levelSelectedScene; ///< screen a tile tap opens; absent: race at once

    bool operator==(const LevelEntry&) const = default;
};

/// The settings of this app (fields of the module).
struct GameConfigTable {
    bool enableDLC = true;                           ///< the menu shows the pack grid
    std::string admobAppID;                          ///< Android only, else ""
    std::string admobInsterstitialID;                ///< Android only, else ""
    std::optional<std::string> admobRewardedVideoID; ///< Android only, else absent
    std::optional<std::string> googleAnalyticsID;    ///< production tracking id; absent: no analytics
    std::vector<LevelEntry> levels;                  ///< the built-in level list, ids 1 to 8
};

/// The app's settings, filled by `loadGameConfig`.
extern GameConfigTable GameConfig;

/// Fills `GameConfig` for the current platform and sets the globals `packageName` and `appleID`.
void loadGameConfig();
/// The default ad configuration, used when the promo configuration has none.
const nlohmann::json& defaultAdConfig();

/// A level entry as stored in files; an entry without a whole-number id gives nothing.
std::optional<LevelEntry> levelEntryFromJson(const nlohmann::json& j);
/// The stored form of a level entry.
nlohmann::json levelEntryToJson(const LevelEntry& entry);

} // namespace game
