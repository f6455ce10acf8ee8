#pragma once
// The shared state of the game in one place. Screens read and change these directly; `UserData` fills
// the saved ones at start-up and writes them at its save points.
#include "Classes/Logger.hpp"
#include "Classes/UserData.hpp"
#include "Configs/GameConfig.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace game {

class GDPRManager;
class AdManagerNew;
class AdPopup;
class GoogleAnalytics;

struct IconSize {
    double width = 0;
    double height = 0;
};

struct BackgroundImages {
    std::string menu;
    std::string level;
    std::string settings;
    std::string overlay;
};

struct KidozAdConfig {
    std::string publisherID;
    std::string securityToken;
    std::string adPosition;
    std::string handlePosition;
};

// Logging.
extern Logger LOGGER;      // the one logger of the process
extern LogLevel LOG_LEVEL; // the level applied at start; the menu's hidden control changes it

// Start-up and system events.
extern std::string Market;            // store of this build: "google", "amazon", "samsung", "apple" or "none"
extern std::string packageName;       // the app's package id, sent as `pn`
extern std::int64_t sessionTimeStamp; // process start, whole seconds since the epoch
extern std::int64_t ratingTimeStamp;  // the time the rating rule counts from
extern int DlcPacksLoaded;            // pack downloads this session: 0 at start, 1 after a resume, +1 each
extern std::int64_t panelTimeStamp;   // process start; the panel ad's expand delay counts from it
extern bool shouldPromptForIosReview; // the system review prompt may be shown in this run
extern std::string logMessage;        // message of the last unhandled error that was handled
extern std::unique_ptr<GDPRManager> gdpr;        // the consent store
extern std::unique_ptr<GoogleAnalytics> ga;      // the app's analytics client; null without a tracking id
extern std::unique_ptr<AdManagerNew> adManager;  // the ad manager
extern std::shared_ptr<AdPopup> adPrompt;        // the consent prompt the main menu made
extern std::function<void()> parentLockCallback; // the action behind the parental gate

// Framework configuration (CoreConfig, then EngineConfig over it).
extern std::map<std::string, std::string> MarketSet; // the store ids `Market` is compared with
extern std::string urlAppAmazon;                     // Amazon store page prefix; the package id follows
extern std::string appStoreURL;                      // the App Store's web address, no closing "/"
extern std::string googleAnalyticsTestID;            // tracking id used in the simulator
extern IconSize iconImage;                           // size of a level tile
extern BackgroundImages bgImages;                    // background picture per screen
extern bool showSettingsButton;                      // menu and level screens show a settings button
extern bool hideFacebookButton;                      // the menu hides its social-page button
extern bool offlineMode;                             // false: the build runs online
extern std::string engine;                           // the game kind, "car"; sent as `en`
extern bool immersive;                               // Android immersive mode is applied
extern KidozAdConfig kidozAdConfig;                  // the panel ad network's account and placement
extern std::string appleID;                          // App Store id for the review link

// Saved user state ("data.json").
extern std::vector<LevelEntry> levels;                    // the level list of the level screen
extern bool rateApp;                                      // the player rated; no more rating prompts
extern int numberOfLaunches;                              // process starts
extern std::int64_t cumulativeSecondsPlayed;              // play time before this run, seconds
extern std::int64_t noRatingSecondsPlayed;                // play time counted by the rating rule, seconds
extern bool musicSetting;                                 // music on
extern bool soundSetting;                                 // sound effects on
extern int sessions;                                      // application starts
extern std::string UUID;                                  // installation id (key `uuid`)
extern std::vector<DownloadedPack> downloadedAppIDs;      // installed packs, in install order
extern std::map<std::string, AbExperiment> abExperiments; // promo experiment per package id
extern int carIndex;                                      // chosen car, catalogue index from 1
extern int driverIndex;                                   // chosen driver, catalogue index from 1
extern int levelId;                        // chosen level of the pack; the race reads it (not saved)
extern bool autosaveGhost;                 // the podium's save-ghost option
extern int gems;                           // gem balance
extern int maxLevel;                       // levels finished for the first time
extern std::string usernameV2;             // leaderboard name; "NotSet" = none
extern std::int64_t db_idV2;               // leaderboard id; 0 = none
extern std::string db_secretV2;            // the service's secret for that id, sent with best times; "" = none
extern std::vector<bool> unlockedVehicles; // owned cars by index - 1
extern std::vector<bool> unlockedDrivers;  // owned drivers by index - 1
extern ProgressMap carLevelProgress;       // pack id -> level number text -> progress
extern bool carLeaderboardsEnabled;        // the player agreed to the leaderboards
extern int raceCount;                      // finished races

// Run state that is not saved.
extern double scrollPositionX; // level row position the level screen restores
extern double scrollPositionY;
extern bool reduceSize;                      // small-UI flag, worked out by the main menu
extern std::map<std::string, int> carPackID; // pack id -> the score server's pack number (catalogue)

// Localisation.
extern std::string currentLocaleShort; // the language code chosen at start

/// Assigns a shared global from JSON by its name (the --set option); false, with a warning under "App",
/// for an unknown name or a value of the wrong type.
bool setGlobal(const std::string& name, const nlohmann::json& value);
/// Lets a module make one of its own globals settable by name.
void registerGlobal(const std::string& name, std::function<bool(const nlohmann::json&)> setter);

/// Puts every global and module table back to its state after the configuration modules loaded, with
/// the saved state at its new-install values and the logger as at load (tests).
void resetGlobals();

} // namespace game
