#include "Classes/Globals.hpp"

#include "Classes/AdManagerNew.hpp"
#include "Classes/GDPRManager.hpp"
#include "Configs/CarConfig.hpp"
#include "Configs/CoreConfig.hpp"
#include "Configs/EngineConfig.hpp"
#include "Libs/GoogleAnalytics/GoogleAnalytics.hpp"
#include "platform/core/Clock.hpp"

#include <cmath>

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
std::unique_ptr<GDPRManager> gdpr;
std::unique_ptr<GoogleAnalytics> ga;
std::unique_ptr<AdManagerNew> adManager;
std::function<void()> parentLockCallback;

std::map<std::string, std::string> MarketSet;
std::string urlAppAmazon;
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
int driverIndex = 1;
bool autosaveGhost = true;
int gems = 0;
int maxLevel = 0;
std::string usernameV2 = "NotSet";
std::int64_t db_idV2 = 0;
std::vector<bool> unlockedVehicles;
std::vector<bool> unlockedDrivers;
ProgressMap carLevelProgress;
bool carLeaderboardsEnabled = true;
int raceCount = 0;

double scrollPositionX = 0;
double scrollPositionY = 0;
bool reduceSize = false;

std::string currentLocaleShort = "en";

void resetGlobals() {
    LOGGER.reset();
    LOG_LEVEL = LogLevel::Log;
    Market.clear();
    sessionTimeStamp = ratingTimeStamp = panelTimeStamp =
        static_cast<std::int64_t>(std::floor(platform::clock().epochSeconds()));
    DlcPacksLoaded = 0;
    shouldPromptForIosReview = false;
    logMessage.clear();
    gdpr.reset();
    ga.reset();
    adManager.reset();
    parentLockCallback = nullptr;
    reduceSize = false;
    currentLocaleShort = "en";
    loadCoreConfig();
    loadEngineConfig();
    loadGameConfig();
    loadCarConfig();
    UserData::setDefaults();
}

} // namespace game
