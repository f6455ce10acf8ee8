#pragma once
#include <optional>
#include <string>
#include <vector>

namespace platform {

/// Safe-area insets in content units.
struct SafeAreaInsets {
    double top = 0, left = 0, bottom = 0, right = 0;
};

/// Everything the game may ask about the device it runs on. Built-in profiles stand in for real
/// devices; tests build their own.
struct DeviceProfile {
    std::string name;            ///< the profile's name ("android-phone")
    std::string platform;        ///< "android", "ios" or "linux"
    std::string platformVersion; ///< "13", "16.1.2"
    std::string model;
    std::string deviceId;    ///< stable per device
    std::string locale;      ///< "en_US"
    std::string targetStore; ///< "google", "amazon", "samsung", "apple" or "none"
    std::string appVersion;  ///< the build's version string
    int pixelWidth = 0;      ///< the screen in pixels, landscape
    int pixelHeight = 0;
    std::string architecture;              ///< "arm64-v8a", "arm64", "x86_64"
    std::string runtimeBuild;              ///< the engine runtime's build number
    std::string environment;               ///< "device" or "simulator"
    std::string installedPackageName;      ///< Android only: the package the app is installed as
    double androidDisplayHeightInches = 0; ///< Android only: the screen's short side in inches
    SafeAreaInsets safeArea;
    std::string userAgent;                  ///< the hidden web view's user agent
    std::vector<std::string> installedApps; ///< package ids (or URL schemes) of installed apps
};

/// The device the process runs on.
class Device {
  public:
    /// The default profile, "android-phone".
    Device();
    /// Replaces the whole profile (the build info set with `setBuildInfo` stays).
    void setProfile(DeviceProfile profile) { profile_ = std::move(profile); }
    /// The profile as it stands.
    const DeviceProfile& profile() const { return profile_; }
    /// The profile, to change one fact (tests).
    DeviceProfile& profile() { return profile_; }
    /// Names the app's build: its version and the package id an Android install reports, whatever
    /// profile is set later.
    void setBuildInfo(const std::string& appVersion, const std::string& packageId);

    /// "android", "ios" or "linux".
    const std::string& platform() const { return profile_.platform; }
    /// The platform's version text ("16.1.2").
    const std::string& platformVersion() const { return profile_.platformVersion; }
    /// The device model.
    const std::string& model() const { return profile_.model; }
    /// The device's stable id.
    const std::string& deviceId() const { return profile_.deviceId; }
    /// The locale identifier ("en_US").
    const std::string& locale() const { return profile_.locale; }
    /// The language part of the locale ("en" of "en_US").
    std::string language() const;
    /// The store the build targets: "google", "amazon", "samsung", "apple" or "none".
    const std::string& targetStore() const { return profile_.targetStore; }
    /// The build's version (the profile's until `setBuildInfo`).
    const std::string& appVersion() const;
    /// The processor architecture.
    const std::string& architecture() const { return profile_.architecture; }
    /// The engine runtime's build number.
    const std::string& runtimeBuild() const { return profile_.runtimeBuild; }
    /// True when running as the platform's simulator.
    bool isSimulator() const { return profile_.environment == "simulator"; }
    /// "device" or "simulator".
    const std::string& environment() const { return profile_.environment; }
    /// The installed package name on Android; "" elsewhere.
    std::string installedPackageName() const;
    /// The screen's short side in inches on Android; 0 elsewhere.
    double androidDisplayHeightInches() const { return profile_.androidDisplayHeightInches; }
    /// Safe-area insets in content units.
    const SafeAreaInsets& safeArea() const { return profile_.safeArea; }
    /// The hidden web view's user agent.
    const std::string& userAgent() const { return profile_.userAgent; }
    /// True when an app with that package id (or scheme) is installed.
    bool isAppInstalled(const std::string& packageId) const;
    /// Milliseconds since the process started, on the one clock.
    double timeSinceStartMs() const;
    /// True on Android.
    bool isAndroid() const { return profile_.platform == "android"; }
    /// True on iOS.
    bool isIos() const { return profile_.platform == "ios"; }

  private:
    DeviceProfile profile_;
    std::string buildVersion_, buildPackageId_;
};

/// The built-in profile of that name, or nothing.
std::optional<DeviceProfile> builtinDeviceProfile(const std::string& name);
/// The names of the built-in profiles, the default first.
std::vector<std::string> builtinDeviceProfileNames();

/// The process device; tests may set any profile on it.
Device& device();

} // namespace platform
