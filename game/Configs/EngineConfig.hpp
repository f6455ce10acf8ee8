#pragma once
#include <string>

namespace game {

/// The settings of the car game kind (fields of the module).
struct EngineConfigTable {
    double playerStartX = 0.2;              ///< player's start as a fraction of the content width
    double playerStartY = 0.5;              ///< and of the content height
    double scale = 0.6;                     ///< base scale of the race map
    double scaleAdjustment = 0.2;           ///< largest zoom-out at speed; the race starts at scale - this
    bool autodrive = false;                 ///< every race drives itself
    int dummyCarCount = 3;                  ///< computer-driven cars
    int bigGemValue = 10;                   ///< gems for a red gem and for beating a best time
    double adDelay = 180000;                ///< ms between race-start interstitials
    std::string statsURL;                   ///< statistics and best-time endpoint; queries are appended
    std::string createUserURL;              ///< user endpoint
    std::string errorURL;                   ///< error endpoint
    std::string scoreFetcherURL;            ///< score lists endpoint (no "?": the client adds its query)
    bool runScrollPreview = true;           ///< entering the level screen from the menu plays the row preview
    bool scrollToLastLevel = true;          ///< otherwise the row jumps to the last played level
    std::string ratingPopup = "levelScene"; ///< screen that offers the rating prompt
};

/// The car game's settings, filled by `loadEngineConfig`.
extern EngineConfigTable EngineConfig;

/// Fills `EngineConfig` and overrides the globals `CoreConfig` set (`iconImage`, `bgImages`), and sets
/// `engine`, `immersive` and `kidozAdConfig`.
void loadEngineConfig();

/// The maker's web server, scheme, host and base folder without a closing "/" (the --server option).
/// Changing it refills the endpoint addresses of `EngineConfig`.
void setServerBase(std::string base);
/// The maker's web server base address; "http://127.0.0.1:8080" unless set.
const std::string& serverBase();

} // namespace game
