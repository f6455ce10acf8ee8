/*
 * Defines the game's shared variables with their values before any configuration or saved state is
 * loaded. A table maps names to setters that check a JSON value's type before assigning it;
 * `setGlobal` looks names up there and `registerGlobal` adds to it. `resetGlobals` clears the
 * run's state and then runs the configuration loaders again, followed by the saved-state defaults.
 */
#include "Classes/Globals.hpp"
#include "Classes/LeaderboardDataHandler.hpp"

#include "Classes/AdManagerNew.hpp"
#include "Classes/GDPRManager.hpp"
#include "Configs/CarConfig.hpp"
#include "Configs/CoreConfig.hpp"
#include "Configs/EngineConfig.hpp"
#include "Libs/GoogleAnalytics/GoogleAnalytics.hpp"
#include "Promo/ImageCache.hpp"
#include "Promo/PromoLoader.hpp"
#include "Widgets/AdPopup.hpp"
#include "platform/core/Clock.hpp"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

namespace game {

LogLevel LOG_LEVEL = LogLevel::Log;

std::string Market;
std::string packageName;
std::int64_t sessionTimeStamp = 0;
std::int64_t ratingTimeStamp = 0;
int DlcPacksLoaded = 0;
std::int64_t panelTimeStamp = 0;
bool shouldPromptForIosReview = false;
std::string logMessage;
// Destroying a `unique_ptr` needs the complete class, so the class headers are included here,
// while Globals.hpp only declares the names.
std::unique_ptr<GDPRManager> gdpr;
std::unique_ptr<GoogleAnalytics> ga;
std::unique_ptr<AdManagerNew> adManager;
std::shared_ptr<AdPopup> adPrompt;
std::function<void()> parentLockCallback;

std::map<std::string, std::string> MarketSet;
std::string urlAppAmazon;
std::string appStoreURL;
std::string googleAnalyticsTestID;
IconSize iconImage;
BackgroundImages bgImages;
bool showSettingsButton = true;
bool hideFacebookButton = false;
bool offlineMode = false;
std::string engine;
bool immersive = true;
KidozAdConfig kidozAdConfig;
std::string appleID;

std::vector<LevelEntry> levels;
bool rateApp = false;
int numberOfLaunches = 0;
std::int64_t cumulativeSecondsPlayed = 0;
std::int64_t noRatingSecondsPlayed = 0;
bool musicSetting = true;
bool soundSetting = true;
int sessions = 1;
std::string UUID;
std::vector<DownloadedPack> downloadedAppIDs;
std::map<std::string, AbExperiment> abExperiments;
int carIndex = 1;
int levelId = 1;
int driverIndex = 1;
bool autosaveGhost = true;
int gems = 0;
int maxLevel = 0;
std::string usernameV2 = "NotSet";
std::int64_t db_idV2 = 0;
std::string db_secretV2;
std::vector<bool> unlockedVehicles;
std::vector<bool> unlockedDrivers;
ProgressMap carLevelProgress;
bool carLeaderboardsEnabled = true;
int raceCount = 0;

double scrollPositionX = 0;
double scrollPositionY = 0;
bool reduceSize = false;
std::map<std::string, int> carPackID;

std::string currentLocaleShort = "en";

namespace {

using Setter = std::function<bool(const nlohmann::json&)>;

// Builds a setter that keeps a reference to the global, which stays valid because the globals live
// as long as the process. The checks are chosen at compile time from the type. `bool` has to come
// first, since it also counts as an integral type and would otherwise accept numbers. Types with
// no branch, such as the vectors, rely on the conversion below to throw.
template <class T> Setter assign(T& global) {
    return [&global](const nlohmann::json& v) {
        if constexpr (std::is_same_v<T, bool>) {
            if (!v.is_boolean()) return false;
        } else if constexpr (std::is_integral_v<T>) {
            // Converting a double beyond the type's range is undefined: refuse it ("--set gems=1e20").
            using limits = std::numeric_limits<T>;
            // Tested before the signed case because the library's `is_number_integer` is also true
            // for unsigned values, and one above the signed 64-bit maximum would be misread there.
            if (v.is_number_unsigned()) {
                if (v.get<std::uint64_t>() > static_cast<std::uint64_t>(limits::max())) return false;
            } else if (v.is_number_integer()) {
                const auto n = v.get<std::int64_t>();
                // Negative values are compared as signed and the rest as unsigned, so neither
                // comparison mixes signs.
                if (n < 0 ? n < static_cast<std::int64_t>(limits::min())
                          : static_cast<std::uint64_t>(n) > static_cast<std::uint64_t>(limits::max()))
                    return false;
            } else if (v.is_number_float()) {
                const double d = v.get<double>();
                // The upper bound is 2 to the power of the type's value bits, 2147483648 for a
                // 32-bit `int`, and is itself excluded. The maximum of a 64-bit type cannot be
                // used, as it rounds up when converted to double. Writing the test as a negated
                // "in range" also refuses NaN. A fraction within range is cut off: 2.7 is stored
                // as 2.
                if (!(d >= static_cast<double>(limits::min()) && d < std::ldexp(1.0, limits::digits)))
                    return false;
            } else {
                return false;
            }
        } else if constexpr (std::is_arithmetic_v<T>) {
            if (!v.is_number()) return false;
        } else if constexpr (std::is_same_v<T, std::string>) {
            if (!v.is_string()) return false;
        }
        try {
            // `get` builds the whole value before the assignment, so a list with one element of
            // the wrong type throws and leaves the global as it was.
            global = v.get<T>();
        } catch (const nlohmann::json::exception&) {
            return false;
        }
        return true;
    };
}

// The table is built on first use, so it can be called even while other files' globals are still
// being initialised. It is returned by reference because `registerGlobal` adds to it.
std::map<std::string, Setter>& setters() {
    static std::map<std::string, Setter> table = {
        {"Market", assign(Market)},
        {"DlcPacksLoaded", assign(DlcPacksLoaded)},
        {"shouldPromptForIosReview", assign(shouldPromptForIosReview)},
        {"rateApp", assign(rateApp)},
        {"numberOfLaunches", assign(numberOfLaunches)},
        {"cumulativeSecondsPlayed", assign(cumulativeSecondsPlayed)},
        {"noRatingSecondsPlayed", assign(noRatingSecondsPlayed)},
        {"musicSetting", assign(musicSetting)},
        {"soundSetting", assign(soundSetting)},
        {"sessions", assign(sessions)},
        {"carIndex", assign(carIndex)},
        {"driverIndex", assign(driverIndex)},
        {"autosaveGhost", assign(autosaveGhost)},
        {"gems", assign(gems)},
        {"maxLevel", assign(maxLevel)},
        {"usernameV2", assign(usernameV2)},
        {"db_idV2", assign(db_idV2)},
        {"unlockedVehicles", assign(unlockedVehicles)},
        {"unlockedDrivers", assign(unlockedDrivers)},
        {"carLeaderboardsEnabled", assign(carLeaderboardsEnabled)},
        {"raceCount", assign(raceCount)},
        {"scrollPositionX", assign(scrollPositionX)},
        {"scrollPositionY", assign(scrollPositionY)},
        {"reduceSize", assign(reduceSize)},
    };
    return table;
}

} // namespace

// Only names in the table can be set: `UUID`, `levelId` and `db_secretV2` are not listed and count
// as unknown unless a module registers them. A refused value leaves the global unchanged.
bool setGlobal(const std::string& name, const nlohmann::json& value) {
    auto it = setters().find(name);
    if (it == setters().end()) {
        LOGGER.warning("App", "No global named " + name);
        return false;
    }
    if (!it->second(value)) {
        LOGGER.warning("App", "Global " + name + " cannot take " + value.dump());
        return false;
    }
    return true;
}

void registerGlobal(const std::string& name, std::function<bool(const nlohmann::json&)> setter) {
    // A name already in the table gets the new setter in place of the old one. `resetGlobals` does
    // not remove registered names.
    setters()[name] = std::move(setter);
}

void resetGlobals() {
    LOGGER.reset();
    LOG_LEVEL = LogLevel::Log;
    Market.clear();
    // One clock reading serves all three, so they start exactly equal.
    sessionTimeStamp = ratingTimeStamp = panelTimeStamp =
        static_cast<std::int64_t>(std::floor(platform::clock().epochSeconds()));
    DlcPacksLoaded = 0;
    shouldPromptForIosReview = false;
    logMessage.clear();
    // Destroys the owned objects, so pointers or references taken from them earlier must not be
    // used after a reset. `adPrompt` is shared: this drops only the reference held here, and
    // another holder keeps the popup alive.
    gdpr.reset();
    ga.reset();
    adPrompt.reset();
    adManager.reset();
    parentLockCallback = nullptr;
    reduceSize = false;
    carPackID.clear();
    PromoLoader::reset();
    ImageCache::reset();
    levelId = 1;
    currentLocaleShort = "en";
    loadCoreConfig();
    loadEngineConfig();
    loadGameConfig();
    loadCarConfig();
    // Runs after the configuration loaders, so wherever both write a value, the new-install one
    // stands.
    UserData::setDefaults();
    LeaderboardDataHandler::reset();
}

} // namespace game
