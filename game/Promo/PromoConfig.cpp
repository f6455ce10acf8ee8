/*
 * Holds the promo layer's settings as plain globals that the other promo sources read and write
 * directly. `init` puts back the built-in settings and must run before the configuration is
 * applied, because it overwrites `urlBase` and the folder names. It leaves the rotation state,
 * `showMoreGamesScene` and `dlcUrlBase` alone.
 */
#include "Promo/PromoConfig.hpp"

namespace game {

bool livePromoConfig = false;
std::string promoversion;
double fadeTime = 300;
std::string promoFont;
double promoSize = 90;
int iconsPerRow = 4;
double iconSize = 80;
double iconFontSize = 12;
double titleFontSize = 22;
std::string imageDir;
std::string experimentIconsFolder;
bool showThankYouScene = false;
bool promoLocalMode = false;
std::string localUrlBase;

bool showMoreGamesScene = false;
std::string urlBase;
std::string dlcUrlBase;
std::string configName;
std::string iconsFolder;
std::string backgroundsFolder;

int promoLastGame = 0;
int promoLastLaunch = 1;
int promoFrequency = 1;

namespace PromoConfig {

void init() {
    livePromoConfig = false;
    promoversion = "2018.10.15 - MenuScene ad";
    fadeTime = 300;
    promoFont = "DoodleRound.ttf";
    promoSize = 90;
    iconsPerRow = 4;
    iconSize = 80;
    iconFontSize = 12;
    titleFontSize = 22;
    // The closing "/" is needed: picture names are appended directly.
    imageDir = "Promo/Bundle/Images/";
    experimentIconsFolder = "images/1/icons/experiments";
    showThankYouScene = false;
    promoLocalMode = false;
    localUrlBase = "http://127.0.0.1:8000/promo/";
    // Replaced from the configuration at every start before any request is made.
    urlBase = "http://127.0.0.1:8080/promo/";
    configName = "promoconfig.json";
    // No closing "/" here, since `getIconsURL` adds one.
    iconsFolder = "images/1/icons";
    backgroundsFolder = "images/1/backgrounds";
}

} // namespace PromoConfig
} // namespace game
