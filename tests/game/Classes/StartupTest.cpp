/*
 * Drives the start of the game end to end: which market, log level and device notice it picks,
 * what it counts and saves, and how the notice behaves on screen. The rule tests call static
 * functions with plain arguments. The others set the device and perhaps a save file first, then
 * call run with hooks that record into locals, and afterwards send system events. Those events act
 * on the same globals that run filled, so their order within a test matters. The notice test
 * brings up its own headless display, because the plain GameTest fixture used here does not give
 * it one.
 */
#include "Classes/Startup.hpp"

#include "Configs/CoreConfig.hpp"
#include "GameTestEnv.hpp"
#include "Libs/GoogleAnalytics/GoogleAnalytics.hpp"
#include "platform/display/Display.hpp"
#include "platform/input/Input.hpp"

#include <fstream>
#include <nlohmann/json.hpp>

namespace game::test {

TEST(StartupRules, IosReviewPromptArming) {
    struct Case {
        const char* platform;
        const char* version;
        int sessions;
        bool armed;
    };
    // Versions have to be compared as numbers: "9.3.5" is refused although as text it sorts after
    // "10.3", "11" passes without a minor part, and an empty version is refused. Sessions 5, 15
    // and 25 are refused while their neighbours 6, 14, 16, 24 and 26 are armed, so the rows pin
    // both sides of each gap. Session 10 is armed on "11", so the other rows with 10 fail for
    // their version or platform alone.
    const Case cases[] = {
        {"ios", "10.3.1", 6, true},   {"ios", "10.3.1", 5, false},  {"ios", "10.3", 14, true},
        {"ios", "10.3", 15, false},   {"ios", "16.1.2", 16, true},  {"ios", "16.1.2", 24, true},
        {"ios", "16.1.2", 25, false}, {"ios", "16.1.2", 26, true},  {"ios", "16.1.2", 300, true},
        {"ios", "9.3.5", 10, false},  {"ios", "10.2.1", 10, false}, {"ios", "11", 10, true},
        {"ios", "", 10, false},       {"android", "13", 10, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Startup::reviewPromptArmed(c.platform, c.version, c.sessions), c.armed)
            << c.platform << " " << c.version << " session " << c.sessions;
}

// A market that is already set wins over the platform; only "none" is filled in from it, and an
// unlisted platform leaves it "none". For the log level the first flag outranks the second, so
// both set gives Debug, not Dump.
TEST(StartupRules, MarketAndLogLevel) {
    EXPECT_EQ(Startup::marketFor("none", "ios"), "apple");
    EXPECT_EQ(Startup::marketFor("none", "android"), "google");
    EXPECT_EQ(Startup::marketFor("none", "linux"), "none");
    EXPECT_EQ(Startup::marketFor("amazon", "android"), "amazon");
    EXPECT_EQ(Startup::logLevelFor(true, true), LogLevel::Debug);
    EXPECT_EQ(Startup::logLevelFor(false, true), LogLevel::Dump);
    EXPECT_EQ(Startup::logLevelFor(false, false), LogLevel::Log);
}

using StartupTest = GameTest;

TEST_F(StartupTest, TestDeviceNoticeOutsideTheSimulatorOnly) {
    EXPECT_FALSE(Startup::testDeviceNotice());
    device().deviceId = debugDeviceList().front();
    EXPECT_EQ(Startup::testDeviceNotice(), "Test device: Debug");
    device().deviceId = noErrorReportingList().front();
    EXPECT_EQ(Startup::testDeviceNotice(), "Test device: No error reporting");
    // The listed id stays in place, so the missing notice can only come from the environment.
    device().environment = "simulator";
    EXPECT_FALSE(Startup::testDeviceNotice());
}

TEST_F(StartupTest, FirstRunCountsAndSavePoints) {
    device().deviceId = debugDeviceList().front();
    std::vector<std::string> notices;
    std::vector<std::pair<double, double>> volumes;
    int intros = 0, paused = 0;
    Startup::Hooks hooks;
    hooks.showTestDeviceNotice = [&](const std::string& t) { notices.push_back(t); };
    hooks.setVolumes = [&](double m, double s) { volumes.emplace_back(m, s); };
    hooks.runIntro = [&] { ++intros; };
    hooks.pauseAllAudio = [&] { ++paused; };
    Startup::run(hooks);

    auto file = documents() / "data.json";
    // The file that run leaves still says 0 launches while the global is already 1: the new count
    // reaches the disk with a later save, checked below after the suspend.
    auto first = nlohmann::json::parse(*platform::fs::readFile(file));
    EXPECT_EQ(first["numberOfLaunches"], 0);
    EXPECT_EQ(first["sessions"], 1);
    EXPECT_EQ(numberOfLaunches, 1);
    EXPECT_EQ(notices, std::vector<std::string>{"Test device: Debug"});
    EXPECT_EQ(LOG_LEVEL, LogLevel::Dump);
    EXPECT_TRUE(logged("Current LOG LEVELS:\n\tcategory: _global level: dump"));
    EXPECT_TRUE(logged("LOG  : [System] Device id: " + device().deviceId));
    EXPECT_TRUE(logged("DEBUG: [Stats] Launches: 1"));
    // Both settings are on in a new install, which gives 0.3 for music and 1.0 for sound, set
    // exactly once.
    EXPECT_EQ(volumes, (std::vector<std::pair<double, double>>{{0.3, 1.0}}));
    ASSERT_TRUE(ga);
    EXPECT_EQ(ga->params().clientId, UUID);

    Startup::onSystemEvent(platform::SystemEvent::Type::ApplicationStart);
    EXPECT_EQ(sessions, 2);
    EXPECT_EQ(intros, 1);
    EXPECT_EQ(panelTimeStamp, sessionTimeStamp);
    // Suspending must both silence the audio and save: sessions went from 1 to 2 at the start
    // event, and the file now has to show that.
    Startup::onSystemEvent(platform::SystemEvent::Type::ApplicationSuspend);
    EXPECT_EQ(paused, 1);
    auto saved = nlohmann::json::parse(*platform::fs::readFile(file));
    EXPECT_EQ(saved["sessions"], 2);
    EXPECT_EQ(saved["numberOfLaunches"], 1);
    // Starts from a value resume would not produce, so that the reset to 1 is visible.
    DlcPacksLoaded = 5;
    Startup::onSystemEvent(platform::SystemEvent::Type::ApplicationResume);
    EXPECT_EQ(DlcPacksLoaded, 1);
}

// Only setVolumes is given, so run must also get through with the other hooks empty.
TEST_F(StartupTest, SettingsDecideTheVolumes) {
    std::filesystem::create_directories(documents());
    std::ofstream(documents() / "data.json") << R"({"musicSetting": false, "soundSetting": true})";
    device().environment = "simulator";
    std::vector<std::pair<double, double>> volumes;
    Startup::Hooks hooks;
    hooks.setVolumes = [&](double m, double s) { volumes.emplace_back(m, s); };
    Startup::run(hooks);
    EXPECT_EQ(volumes, (std::vector<std::pair<double, double>>{{0.0, 1.0}}));
    EXPECT_EQ(LOG_LEVEL, LogLevel::Debug);
    EXPECT_EQ(Market, "none");
}

} // namespace game::test

namespace game::test {

TEST_F(StartupTest, SetGlobalByNameChecksTheType) {
    EXPECT_TRUE(setGlobal("gems", 42));
    EXPECT_EQ(gems, 42);
    EXPECT_TRUE(setGlobal("unlockedVehicles", nlohmann::json::array({true, false, true})));
    EXPECT_EQ(unlockedVehicles, (std::vector<bool>{true, false, true}));
    // A value of the wrong type is refused without touching the old one, so gems stays 42.
    EXPECT_FALSE(setGlobal("gems", "many"));
    EXPECT_EQ(gems, 42);
    EXPECT_FALSE(setGlobal("noSuchGlobal", 1));
    EXPECT_TRUE(logged("!WARN: [App] No global named noSuchGlobal"));
    int levelId = 0;
    registerGlobal("levelId",
                   [&](const nlohmann::json& v) { return v.is_number() && (levelId = v.get<int>(), true); });
    EXPECT_TRUE(setGlobal("levelId", 3));
    EXPECT_EQ(levelId, 3);
    // The setter above refers to a local that ends with this test. This one captures nothing and
    // refuses its value.
    registerGlobal("levelId", [](const nlohmann::json&) { return false; });
}

} // namespace game::test

namespace game::test {

TEST_F(StartupTest, TheNoticeTakesTouchesAndGoesWhenOneEnds) {
    platform::DisplayConfig config;
    config.headless = true;
    config.pixelWidth = 480;
    config.pixelHeight = 320;
    config.contentWidth = 480;
    ASSERT_TRUE(platform::display().init(config));
    auto& stage = platform::display().stage();
    int below = 0;
    // Fills the whole stage beneath the notice and counts what reaches it. Content and pixel width
    // are both 480, so the touch at 240, 160 lands in the middle of it.
    auto under = platform::newGroup(&stage);
    under->isHitTestable = true;
    under->setWidth(480);
    under->setHeight(320);
    under->onTouch = [&](const platform::TouchEvent&) { return ++below, true; };
    platform::input().setRoot(&stage);

    Startup::showTestDeviceNotice("Test device: Debug");
    // One child is the group below, the other two belong to the notice. The touch's beginning
    // leaves them, its end removes both.
    EXPECT_EQ(stage.children().size(), 3u);
    platform::input().touch(platform::TouchEvent::Phase::Began, 240, 160);
    EXPECT_EQ(stage.children().size(), 3u);
    platform::input().touch(platform::TouchEvent::Phase::Ended, 240, 160);
    EXPECT_EQ(stage.children().size(), 1u);
    EXPECT_EQ(below, 0) << "touches on the notice go no further";
    stage.removeAll();
    platform::display().shutdown();
}

} // namespace game::test
