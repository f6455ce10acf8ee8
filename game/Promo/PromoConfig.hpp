#pragma once
// The promo layer's built-in settings and the core values the loader takes from the configuration.
#include <string>

namespace game {

extern bool livePromoConfig;              // developer switch: fetch at every start, with c=1
extern std::string promoversion;          // version of the promo layer (the promo tracker's app version)
extern double fadeTime;                   // ms of the menu's slide to the more-games screen
extern std::string promoFont;             // font of the more-games title
extern double promoSize;                  // side of the menu's promo icon
extern int iconsPerRow;                   // icons per row of the more-games grid
extern double iconSize;                   // side of a more-games icon
extern double iconFontSize;               // font size of the more-games name labels
extern double titleFontSize;              // font size of the more-games title
extern std::string imageDir;              // resource prefix of the packaged promo images
extern std::string experimentIconsFolder; // icon variants below `urlBase`, no closing "/"
extern bool showThankYouScene;            // from `appconfig.thankyou`; read by no screen
extern bool promoLocalMode;               // developer switch: ask the local server `localUrlBase`
extern std::string localUrlBase;          // the developer's local promo server

// Core values, set at every start from the loaded configuration.
extern bool showMoreGamesScene;       // the menu's icon opens the more-games screen; the rotation moves
extern std::string urlBase;           // promo server folder, ending in "/"
extern std::string dlcUrlBase;        // pack archives: dlcUrlBase + pack id + ".zip"
extern std::string configName;        // script name of the configuration request
extern std::string iconsFolder;       // icon folder below `urlBase`
extern std::string backgroundsFolder; // required, read by no address

// Rotation state ("promodata.json").
extern int promoLastGame;   // 1-based position in "mainmenu.apps"; 0 before the first selection
extern int promoLastLaunch; // day of the month of the last completed fetch; 1 unknown, 100 forces one
extern int promoFrequency;  // days between fetches

namespace PromoConfig {

/// Sets the built-in defaults above (the core values to their built-in addresses).
void init();

} // namespace PromoConfig
} // namespace game
