/*
 * Builds the table of built-in device profiles and answers the questions whose result takes more
 * than reading one profile field. Two helpers fill in what Android and Apple devices share, and
 * the desktop profile is written out by hand. A `Device` starts from a copy of one built-in
 * profile, and its answers combine the current profile with the build info, which is stored apart
 * so that replacing the profile leaves it alone. Elapsed time comes from the process clock.
 */
#include "platform/core/Device.hpp"

#include "platform/core/Clock.hpp"

#include <algorithm>

namespace platform {

namespace {
// The runtime build every profile reports: the engine's own build number.
constexpr const char* kRuntimeBuild = "2026.1";

DeviceProfile android(std::string name, std::string model, std::string store, int w, int h, double inches) {
    DeviceProfile p;
    p.name = std::move(name);
    p.platform = "android";
    p.platformVersion = "13";
    p.model = std::move(model);
    // Reads `p.name`, because the parameter `name` has already been moved from; the same holds for
    // `p.model` further down.
    p.deviceId = "android-" + p.name + "-0001";
    p.locale = "en_US";
    p.targetStore = std::move(store);
    p.appVersion = "1.0";
    p.pixelWidth = w;
    p.pixelHeight = h;
    p.architecture = "arm64-v8a";
    p.runtimeBuild = kRuntimeBuild;
    p.environment = "device";
    p.androidDisplayHeightInches = inches;
    p.userAgent =
        "Mozilla/5.0 (Linux; Android 13; " + p.model +
        "; wv) AppleWebKit/537.36 (KHTML, like Gecko) Version/4.0 Chrome/120.0 Mobile Safari/537.36";
    return p;
}

DeviceProfile apple(std::string name, std::string model, std::string version, int w, int h) {
    DeviceProfile p;
    p.name = std::move(name);
    p.platform = "ios";
    p.platformVersion = std::move(version);
    p.model = std::move(model);
    p.deviceId = "ios-" + p.name + "-0001";
    p.locale = "en_US";
    p.targetStore = "apple";
    p.appVersion = "1.0";
    p.pixelWidth = w;
    p.pixelHeight = h;
    p.architecture = "arm64";
    p.runtimeBuild = kRuntimeBuild;
    p.environment = "device";
    // Works on a copy, since `platformVersion` itself must keep its dots: "16.1.2" becomes
    // "16_1_2" only inside the user agent.
    std::string osUnderscored = p.platformVersion;
    std::replace(osUnderscored.begin(), osUnderscored.end(), '.', '_');
    p.userAgent = "Mozilla/5.0 (" + p.model + "; CPU OS " + osUnderscored +
                  " like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Mobile/15E148";
    return p;
}

std::vector<DeviceProfile> builtins() {
    std::vector<DeviceProfile> list;
    list.push_back(android("android-phone", "Phone A1", "google", 2400, 1080, 2.7));
    list.push_back(android("android-tablet", "Tablet T10", "google", 2560, 1600, 5.4));
    list.push_back(android("amazon-tablet", "Tablet F8", "amazon", 1280, 800, 4.2));
    list.push_back(android("samsung-phone", "Phone G9", "samsung", 2340, 1080, 2.8));
    auto phone = apple("iphone", "iPhone", "16.1.2", 2532, 1170);
    phone.safeArea = {0, 44, 21, 44}; // the notch and the home indicator, landscape
    list.push_back(phone);
    list.push_back(apple("ipad-ios9", "iPad", "9.3.5", 2048, 1536));
    DeviceProfile desk;
    desk.name = "linux";
    desk.platform = "linux";
    desk.platformVersion = "6.1";
    desk.model = "Desktop";
    desk.deviceId = "linux-desktop-0001";
    desk.locale = "en_US";
    desk.targetStore = "none";
    desk.appVersion = "1.0";
    desk.pixelWidth = 1136;
    desk.pixelHeight = 640;
    desk.architecture = "x86_64";
    desk.runtimeBuild = kRuntimeBuild;
    desk.environment = "device";
    desk.userAgent = "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko)";
    list.push_back(desk);
    return list;
}
} // namespace

// The lookup is dereferenced unchecked, so a profile named "android-phone" must stay in the
// built-in list.
Device::Device() : profile_(*builtinDeviceProfile("android-phone")) {}

void Device::setBuildInfo(const std::string& appVersion, const std::string& packageId) {
    buildVersion_ = appVersion;
    buildPackageId_ = packageId;
}

const std::string& Device::appVersion() const {
    // Returns a reference into this object, so a later `setProfile` or `setBuildInfo` can change
    // the text behind it.
    return buildVersion_.empty() ? profile_.appVersion : buildVersion_;
}

std::string Device::language() const {
    auto cut = profile_.locale.find_first_of("_-");
    // Without a separator `cut` is `npos` and the whole locale is returned: "en_US" gives "en",
    // and "en" stays "en".
    return profile_.locale.substr(0, cut);
}

std::string Device::installedPackageName() const {
    if (!isAndroid()) return "";
    // A package name in the profile wins over the one from `setBuildInfo`, the reverse of the
    // order in `appVersion`.
    return profile_.installedPackageName.empty() ? buildPackageId_ : profile_.installedPackageName;
}

bool Device::isAppInstalled(const std::string& packageId) const {
    const auto& apps = profile_.installedApps;
    return !packageId.empty() && std::find(apps.begin(), apps.end(), packageId) != apps.end();
}

double Device::timeSinceStartMs() const {
    return clock().nowMs();
}

std::optional<DeviceProfile> builtinDeviceProfile(const std::string& name) {
    // The list is built anew for each call and lives until the loop ends, so the match is returned
    // as a copy that the caller may change freely.
    for (auto& p : builtins())
        if (p.name == name) return p;
    return std::nullopt;
}

std::vector<std::string> builtinDeviceProfileNames() {
    std::vector<std::string> names;
    for (auto& p : builtins())
        names.push_back(p.name);
    return names;
}

Device& device() {
    static Device d;
    return d;
}

} // namespace platform
