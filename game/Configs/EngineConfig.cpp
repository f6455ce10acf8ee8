/*
 * Resets and fills the settings of the car game kind, and keeps the server base from which the
 * endpoint addresses are built. The base lives outside the table, so one set before loading
 * survives the reset. Loading and changing the base both run the same refill.
 */
#include "Configs/EngineConfig.hpp"

#include "Classes/Globals.hpp"

namespace game {

EngineConfigTable EngineConfig;

namespace {

std::string& base() {
    static std::string b = "http://127.0.0.1:8080";
    return b;
}

void fillAddresses() {
    EngineConfig.statsURL = base() + "/xp/stathandler.php?";
    EngineConfig.createUserURL = base() + "/xp/userhandler.php?";
    EngineConfig.errorURL = base() + "/xp/errorhandler.php?";
    EngineConfig.scoreFetcherURL = base() + "/xp/scorefetcher.php";
}

} // namespace

void setServerBase(std::string b) {
    // Each address adds its own leading slash, so "host/app//" is cut to "host/app".
    while (!b.empty() && b.back() == '/')
        b.pop_back();
    base() = std::move(b);
    fillAddresses();
}

const std::string& serverBase() {
    return base();
}

void loadEngineConfig() {
    EngineConfig = {};
    fillAddresses();
    engine = "car";
    immersive = true;
    iconImage = {140, 160};
    bgImages.menu = "Resource/Images/Backgrounds/floor.jpg";
    bgImages.settings = "Resource/Images/Backgrounds/floor.jpg";
    bgImages.level = "Resource/Images/Backgrounds/floor_menuscene.jpg";
    // Account settings of the panel ad network.
    kidozAdConfig = {"5", "i0tnrdwdtq0dm36cqcpg6uyuwupkj76s", "bottom", "right"};
}

} // namespace game
