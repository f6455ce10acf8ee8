/*
 * Tests the AdMob, Kidoz and house adapters directly, without the manager that normally chooses
 * between them. AdMob and Kidoz are started, given time to answer, loaded, and then shown and
 * closed through the scripted SDK. The house adapter needs no SDK: it answers a load at once and
 * shows a scene of the game as its ad. Load listeners and close callbacks are separate paths, and
 * the tests check how often each one runs.
 */
#include "Classes/AdNetworks/AdMobAdManager.hpp"
#include "Classes/AdNetworks/HouseAdManager.hpp"
#include "Classes/AdNetworks/KidozAdManager.hpp"

#include "Classes/GDPRManager.hpp"
#include "Scenes/MoreGamesScene.hpp"
#include "game/Classes/ScreenTestEnv.hpp"
#include "platform/ads/AdSdk.hpp"

namespace game {
namespace {

using platform::ads::sdk;

class AdNetworks : public test::ScreenTest {
  protected:
    void SetUp() override {
        ScreenTest::SetUp();
        platform::ads::resetSdks();
        LOGGER.setLogLevel(LogLevel::Dump);
    }
    void TearDown() override {
        platform::ads::resetSdks();
        ScreenTest::TearDown();
    }
    static int count(const std::string& network, const std::string& call) {
        int n = 0;
        for (const auto& c : sdk(network).calls())
            n += c.value("call", "") == call;
        return n;
    }
    // Collects load answers as text such as "admob interstitial ok". The listener keeps a pointer
    // to this object, so a Heard must outlive the load it waits for.
    struct Heard {
        std::vector<std::string> answers;
        AdNetworkAdapter::LoadListener listener() {
            return [this](const std::string& n, const std::string& t, bool ok) {
                answers.push_back(n + " " + t + (ok ? " ok" : " failed"));
            };
        }
    };
};

TEST_F(AdNetworks, AdMobLoadsOneOfEachTypeAtATimeAndTheReloadAnswersAWaitingListener) {
    AdMobAdManager admob;
    bool started = false;
    admob.init(
        {"app", "unit-i", "unit-r"}, [&started](bool ok) { started = ok; }, true);
    Heard early;
    admob.load("interstitial", nullptr, early.listener());
    EXPECT_EQ(count("admob", "load"), 0) << "nothing before the SDK has started";
    runMs(400);
    ASSERT_TRUE(started);

    Heard first;
    admob.load("interstitial", nullptr, first.listener());
    // A second load of a type still in progress is dropped together with its listener: three
    // requests here give two SDK calls and two answers.
    admob.load("interstitial", nullptr, first.listener());
    EXPECT_TRUE(logged("Admob: Ignoring cache request, already in progress"));
    admob.load("rewardedVideo", nullptr, first.listener());
    EXPECT_EQ(count("admob", "load"), 2) << "one per type";
    runMs(600);
    EXPECT_EQ(first.answers, (std::vector<std::string>{"admob interstitial ok", "admob rewardedVideo ok"}));

    // The close reloads without a listener; a load of the other type asked for meanwhile holds its
    // listener, which hears that reload's answer too.
    admob.show("interstitial");
    runMs(2600);
    ASSERT_TRUE(sdk("admob").tapClose());
    // Long enough for the close to start its reload, too short for the answer, so the listener
    // added next is already waiting when that answer comes.
    runMs(20);
    Heard later;
    admob.load("rewardedVideo", nullptr, later.listener());
    runMs(600);
    EXPECT_EQ(later.answers, (std::vector<std::string>{"admob interstitial ok", "admob rewardedVideo ok"}));
    // Listeners are let go once their own load is answered; one left behind would hear later loads
    // too.
    EXPECT_EQ(admob.listenerCount(), 0);
    EXPECT_TRUE(admob.isLoaded("interstitial"));

    AdMobAdManager noRewardedUnit;
    // The rewarded unit is optional. Without it a load of that type ends in a log line, and a null
    // listener is accepted.
    noRewardedUnit.init({"app", "unit-i", std::nullopt}, {}, true);
    runMs(400);
    noRewardedUnit.load("rewardedVideo", nullptr, nullptr);
    EXPECT_TRUE(logged("Admob: No ID found for loading ad type rewardedVideo"));
}

TEST_F(AdNetworks, KidozPanelOpensOnRequestAndItsCloseRunsTheCallbackWithoutArgument) {
    KidozAdManager kidoz;
    kidoz.load("panelView", nullptr, nullptr);
    EXPECT_TRUE(logged("Kidoz: load called before init done"));
    kidoz.init("5", "token", {});
    runMs(400);
    kidoz.load("panelView", {{"adPosition", "bottom"}, {"handlePosition", "right"}}, nullptr);
    runMs(600);
    ASSERT_TRUE(kidoz.isLoaded("panelView"));
    kidoz.show("panelView", {{"open", true}});
    // A plain show after the opening one must not fold the panel again. The manager sends this
    // same pair when it opens the panel by itself.
    kidoz.show("panelView");
    EXPECT_TRUE(sdk("kidoz").panelOpen());
    std::vector<std::optional<bool>> heard;
    kidoz.setCallback([&heard](std::optional<bool> a) { heard.push_back(a); });
    sdk("kidoz").emit({std::string("panelView"), "onPanelCollapse", "closed", false});
    EXPECT_EQ(heard, (std::vector<std::optional<bool>>{std::nullopt}));
    // The single load also shows that the request made before init never reached the SDK.
    EXPECT_EQ(count("kidoz", "load"), 1) << "the panel is not reloaded by its close";
    kidoz.hide("panelView");
    EXPECT_FALSE(sdk("kidoz").panelShown());
}

TEST_F(AdNetworks, TheHouseAdOpensTheMoreGamesScreenForOneShow) {
    auto& scenes = platform::sceneManager();
    scenes.registerScene<MoreGamesScene>(MoreGamesScene::kSceneName);
    struct Menu : platform::Scene {};
    scenes.registerScene<Menu>("Scenes.MenuScene");
    // The ad is an overlay, so a current scene has to be there beneath it, and the test checks
    // that closing the ad leaves that scene in place.
    scenes.gotoScene("Scenes.MenuScene");
    runMs(100);
    HouseAdManager house;
    Heard heard;
    house.load("rewardedVideo", nullptr, heard.listener());
    house.load("interstitial", nullptr, heard.listener());
    // No time has run since the loads: the house answers inside the call and refuses any rewarded
    // video.
    EXPECT_EQ(heard.answers,
              (std::vector<std::string>{"house rewardedVideo failed", "house interstitial ok"}));

    int closes = 0;
    // Counts only closes reported without a value, which is how the house ad ends. The count must
    // stay at 1 after the second show, since the callback was dropped after serving the first.
    house.setCallback([&closes](std::optional<bool> a) { closes += !a.has_value(); });
    house.show("interstitial");
    runMs(600);
    ASSERT_EQ(scenes.getSceneName("overlay"), MoreGamesScene::kSceneName);
    platform::input().pressKey("back");
    runMs(600);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(scenes.getSceneName("overlay"), "");
    EXPECT_EQ(scenes.getSceneName("current"), "Scenes.MenuScene");

    house.show("interstitial"); // a later show without a callback, as the race's timed one
    runMs(600);
    platform::input().pressKey("back");
    runMs(600);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(scenes.getSceneName("overlay"), "");
}

} // namespace
} // namespace game
