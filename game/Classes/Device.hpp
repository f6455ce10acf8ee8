#pragma once
#include <string>

namespace game {

/// What the game asks of the device it runs on. A stand-in until the platform's device profile lands;
/// start-up fills it from the profile and tests build their own.
struct DeviceFacts {
    std::string deviceId;           ///< the platform's device id, compared with the test-device lists
    std::string platform = "linux"; ///< "android", "ios", "macos", "win32", "linux"
    std::string platformVersion;    ///< e.g. "10.3.1"; "" when unknown
    std::string model;              ///< device model; "" when unknown
    std::string locale = "en_US";   ///< locale identifier, e.g. "pt_BR"
    std::string store =
        "none"; ///< store id the build reports: "google", "amazon", "samsung", "apple", "none"
    std::string installedPackage; ///< Android's installed package name; "" elsewhere
    std::string architecture;     ///< processor architecture; "" when unknown
    std::string runtimeBuild;     ///< build number of the runtime; "" when unknown
    bool simulator = false;       ///< running as the platform's desktop simulator
};

/// The facts of this run.
DeviceFacts& device();

} // namespace game
