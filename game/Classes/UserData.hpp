#pragma once
#include "platform/fs/Files.hpp"

#include <array>
#include <functional>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

namespace game {

/// Progress of one level, kept under a pack id and a level number.
struct LevelProgress {
    double time = 0;               ///< best time in ms; 0 = none yet
    std::array<bool, 5> gem{};     ///< red gems taken, by gem number - 1
    std::string car = "firetruck"; ///< asset name of the car of the best run
    std::string driver = "cat";    ///< asset name of the driver of the best run

    bool operator==(const LevelProgress&) const = default;
};

/// A pack the player installed (or confirmed).
struct DownloadedPack {
    std::string id;     ///< pack id
    int levelCount = 0; ///< level pictures found in its archive

    bool operator==(const DownloadedPack&) const = default;
};

/// The promo experiment a package id takes part in.
struct AbExperiment {
    std::string experimentName;
    std::string filename;

    bool operator==(const AbExperiment&) const = default;
};

/// Pack id -> level number as text -> progress.
using ProgressMap = std::map<std::string, std::map<std::string, LevelProgress>>;

namespace UserData {

/// The saved file's name in the documents directory.
inline constexpr const char* kFileName = "data.json";
/// An undecodable save is moved aside as "data.json.corrupt-<UTC date>-<time>" (with "-<n>" for a second
/// one within a second) before defaults are used; the newest `kRescuedCopies` are kept.
inline constexpr const char* kCorruptFileName = "data.json.corrupt";
inline constexpr std::size_t kRescuedCopies = 3;

/// The most a saved counter (`gems`, `raceCount`, `sessions`, `numberOfLaunches`, `maxLevel`) holds: far
/// enough below INT_MAX that two counters or a counter and a reward add up without overflow.
inline constexpr int kCounterMax = 999999999;
/// `value + delta` held to 0..kCounterMax: every change to a saved counter goes through this, so that a
/// counter stops at its top instead of wrapping negative.
int addToCounter(long long value, long long delta);

/// Sets every saved global to its new-install value (and the scroll positions to 0).
void setDefaults();
/// `setDefaults`, then `load`. Start-up calls it once.
void init();
/// Reads "data.json" into the globals; creates the file when there is none.
void load();
/// Writes the globals to "data.json" at once; false (and a warning) when it could not be written, or when
/// the file that stands there could not be opened at load (it is left alone for the rest of the run).
bool save();
/// The rescued copies in the documents directory, oldest first.
std::vector<platform::fs::Path> rescuedCopies();
/// The object `save` writes, with the time counters as of now.
nlohmann::json toJson();

/// Pack settings by pack id (the pack catalogue's compiled settings); their "drivers" and "cars" lists
/// are appended to the car catalogue at load. Without a lookup no pack adds any.
using PackSettingsLookup = std::function<const nlohmann::json*(const std::string& packId)>;
void setPackSettingsLookup(PackSettingsLookup lookup);

/// A fresh random installation id.
std::string newUUID();

} // namespace UserData

/// True for a name that may stand as one path segment: letters, digits, ".", "_", "-", not "." or "..".
bool isSafeName(std::string_view name);

} // namespace game
