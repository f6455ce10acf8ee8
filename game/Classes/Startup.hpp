#pragma once
#include "Classes/Logger.hpp"
#include "platform/core/App.hpp"

#include <functional>
#include <optional>
#include <string>

namespace game::Startup {

/// What start-up and the system events need from the screen and the audio; main fills it in. Missing
/// entries do nothing (tests).
struct Hooks {
    std::function<void()> hideStatusBar;
    /// Shows the test-device notice over everything that follows until it is tapped.
    std::function<void(const std::string& text)> showTestDeviceNotice;
    /// Channel 1 gets `music`, every channel from 2 gets `sound` (0 or the full level).
    std::function<void(double music, double sound)> setVolumes;
    std::function<void()> pauseAllAudio;
    std::function<void()> resumeAllAudio;
    /// The intro, which ends on the main menu.
    std::function<void()> runIntro;
};

/// The hooks of the running game: the notice on the stage, volumes and pausing on the process audio, and
/// `runIntro` as given.
Hooks standardHooks(std::function<void()> runIntro);
/// Shows the test-device notice: a black cover at 80 % over the whole screen with the text at its
/// centre; it takes every touch and goes when a touch on it ends.
void showTestDeviceNotice(const std::string& text);

/// Runs the start-up steps in their order; the services it starts are published as globals.
void run(const Hooks& hooks);
/// Removes the system-event handler and forgets the hooks (tests, shutdown).
void shutdown();
/// Handles one system event: start, suspend, resume or exit.
void onSystemEvent(platform::SystemEvent::Type type);

/// The store id from the one the platform reports: "none" becomes "apple" on iOS, "google" on Android.
std::string marketFor(const std::string& reportedStore, const std::string& platform);
/// DEBUG in the simulator, DUMP on a developer test device, else LOG.
LogLevel logLevelFor(bool simulator, bool debugDevice);
/// Whether the iOS review prompt may show this run: iOS 10.3 or later, in sessions 6-14, 16-24, 26 on.
bool reviewPromptArmed(const std::string& platform, const std::string& platformVersion, int sessions);
/// The test-device notice text, or nothing on other devices and in the simulator.
std::optional<std::string> testDeviceNotice();
/// Applies Android immersive mode where there is one; nothing elsewhere.
void setAndroidImmersive();

} // namespace game::Startup
