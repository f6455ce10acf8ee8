/*
 * Holds the device lists, answers whether this device is on them, and fills the game's shared
 * globals at start-up. The two checks compare the platform's device id with a list on each call,
 * so they keep no result of their own.
 */
#include "Configs/CoreConfig.hpp"

#include "Classes/Device.hpp"
#include "Classes/Globals.hpp"
#include "platform/core/Clock.hpp"
#include "platform/core/Random.hpp"

#include <algorithm>

namespace game {

// The list is built on the first call and lives until the program ends, so the returned reference
// stays valid.
const std::vector<std::string>& debugDeviceList() {
    // The 5th and the 8th entry are one device that was entered twice.
    static const std::vector<std::string> ids = {
        "3f9a1c0e7b2d4856",
        "a81e44f09c3b7d21",
        "0c5d9e8f1a2b3c4d",
        "7e6f5a4b3c2d1e0f",
        "b2c4d6e8f0a1b3c5",
        "19f3e7a5c2d8b460",
        "d4e5f60718293a4b",
        "b2c4d6e8f0a1b3c5",
        "5a6b7c8d9e0f1a2b",
        "e0d1c2b3a4958677",
        "4f1e2d3c4b5a69788796a5b4c3d2e1f0",
        "9c8b7a6f5e4d3c2b1a0f9e8d7c6b5a49",
    };
    return ids;
}

const std::vector<std::string>& noErrorReportingList() {
    static const std::vector<std::string> ids = {"6d2e9b1f4a7c3e58"};
    return ids;
}

namespace {
// An exact, case-sensitive comparison that stops at the first match, so a repeated id changes
// nothing.
bool listed(const std::vector<std::string>& list) {
    const std::string& id = device().deviceId;
    return std::find(list.begin(), list.end(), id) != list.end();
}
} // namespace

bool isDebugDevice() {
    return listed(debugDeviceList());
}

bool noErrorReporting() {
    // In the simulator the answer is true before the device id is looked at.
    return isSimulator() || listed(noErrorReportingList());
}

// Overwrites the globals outright, so values set earlier are lost, and calling it again restarts
// the random sequence.
void loadCoreConfig() {
    MarketSet = {{"google", "google"}, {"amazon", "amazon"}, {"samsung", "samsung"}, {"apple", "apple"}};
    urlAppAmazon = "http://www.amazon.com/gp/mas/dl/android?p=";
    appStoreURL = "https://itunes.apple.com";
    googleAnalyticsTestID = "UA-00000000-2";
    iconImage = {162, 108};
    bgImages = {"Resource/Images/Backgrounds/menu.jpg", "Resource/Images/Backgrounds/level.jpg",
                "Resource/Images/Backgrounds/settings.jpg", "Resource/Images/Backgrounds/overlay.png"};
    showSettingsButton = true;
    hideFacebookButton = false;
    offlineMode = false;
    // The seed is in whole seconds; random numbers drawn before this line do not depend on it.
    platform::random().seedFromTime(static_cast<std::uint64_t>(platform::clock().epochSeconds()));
}

} // namespace game
