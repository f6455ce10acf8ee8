/*
 * Runs the ad manager against scripted ad SDKs and checks which networks start, what they load and
 * show, and what the game hears back. A test fills the consent store first, scripts the SDKs if it
 * needs a failure, builds a manager over an ad table and calls init. SDK answers arrive as the
 * simulated clock moves, so a result is read only after enough time has run. Checks go through the
 * SDK's recorded calls, the manager's own answers and the log. Consent, analytics, market and
 * device are globals shared with the manager, so they must be set before init.
 */
#include "Classes/AdManagerNew.hpp"

#include "Classes/GDPRManager.hpp"
#include "GameTestEnv.hpp"
#include "Libs/GoogleAnalytics/GoogleAnalytics.hpp"
#include "platform/ads/AdSdk.hpp"

#include <nlohmann/json.hpp>

namespace game {
namespace {

using json = nlohmann::json;
using platform::ads::sdk;

class AdsTest : public test::GameTest {
  protected:
    void SetUp() override {
        GameTest::SetUp();
        platform::ads::resetSdks();
        platform::timers().clear();
        device().platform = "android";
        device().platformVersion = "13";
        device().locale = "en_US";
        device().environment = "device";
        Market = "google";
        GameConfig.admobAppID = "ca-app-pub-1~2";
        GameConfig.admobInsterstitialID = "ca-app-pub-1/3";
        GameConfig.admobRewardedVideoID = "ca-app-pub-1/4";
        kidozAdConfig = {"5", "abcdefghijklmnopqrstuvwxyz012345", "bottom", "right"};
        panelTimeStamp = 1700000000;
        LOGGER.setLogLevel(LogLevel::Dump);
    }
    // Managers built by manager() are locals of the test body and are already gone here. What
    // remains is global state, which would otherwise reach the next test; the base fixture goes
    // last because it was set up first.
    void TearDown() override {
        adManager.reset();
        platform::ads::resetSdks();
        platform::timers().clear();
        gdpr.reset();
        ga.reset();
        GameTest::TearDown();
    }
    // Replaces the global consent manager. Level -1 records no answer, but init still reads a
    // gdpr.json left by an earlier call, so a test that needs an unanswered store in a loop must
    // delete that file first.
    void consentStore(int level) {
        gdpr = std::make_unique<GDPRManager>();
        gdpr->init();
        if (level != -1) gdpr->set_consent(level);
    }
    // A manager whose promo configuration carries this `adConfig` (none: the packaged default).
    std::unique_ptr<AdManagerNew> manager(const json& adConfig = nullptr) {
        auto m = std::make_unique<AdManagerNew>();
        // The table is captured by value, so the manager can ask for it after the caller's json is
        // gone. Only a null json keeps the default; an empty object would be installed as a table.
        if (!adConfig.is_null()) m->promoConfig = [adConfig] { return json{{"adConfig", adConfig}}; };
        return m;
    }
    // Returns copies in the order the SDK recorded them. A list taken earlier does not grow, so
    // call again after moving the clock or showing something.
    static std::vector<json> calls(const std::string& network, const std::string& call) {
        std::vector<json> out;
        for (const auto& c : sdk(network).calls())
            if (c.value("call", "") == call) out.push_back(c);
        return out;
    }
    static bool started(const std::string& network) { return !calls(network, "start").empty(); }
    static double now() { return platform::clock().nowMs(); }
    static void runFor(double ms) { runTo(now() + ms); }
};

TEST_F(AdsTest, TheConsentGateDecidesWhatStartsAndWhatIsWritten) {
    // One row is one first launch. A `stored` of -1 means the user has not answered; `levelAfter`
    // is what a fresh read of the store gives after init, and `slots` is whether the two scene
    // slots stay enabled. Slots and SDKs are separate results: the amazon row with ads enabled
    // keeps its slots while no SDK starts.
    struct Case {
        const char* market;
        const char* platform;
        const char* version;
        const char* locale;
        int stored;
        bool enabled;
        bool sdksStart;
        int levelAfter;
        bool slots;
    };
    const Case cases[] = {
        {"google", "android", "13", "en_US", -1, true, true, 2, true},
        {"google", "android", "13", "de_DE", -1, true, false, -1, false},
        {"google", "android", "13", "de_DE", 1, true, true, 1, true},
        {"google", "android", "13", "el_GR", 2, true, true, 2, true},
        {"google", "android", "13", "en_GB", -1, true, false, -1, false},
        {"google", "android", "13", "", -1, true, false, -1, false},
        {"google", "android", "13", "en_US", -1, false, false, 2, false}, // level 2 before `enabled` is read
        {"samsung", "android", "13", "en_US", -1, true, true, 2, true},
        {"amazon", "android", "13", "en_US", -1, true, false, -1, true}, // slots live on, no consent written
        {"amazon", "android", "13", "en_US", -1, false, false, -1, false},
        {"apple", "ios", "16.1", "de_DE", -1, true, false, -1, true},
        {"google", "android", "8.1.0", "en_US", -1, true, false, -1, true}, // API 27: gate skipped
        {"google", "android", "8.1", "de_DE", 1, true, false, 1, true},
        {"google", "android", "8.0", "de_DE", -1, true, false, -1, false}, // API 26 is asked as usual
        {"google", "android", "9", "en_US", -1, true, true, 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.market) + " " + c.version + " '" + c.locale + "' level " +
                     std::to_string(c.stored) + (c.enabled ? " enabled" : " disabled"));
        platform::ads::resetSdks();
        // Init can write a level itself. The first row leaves 2 on disk, and without this removal
        // the German row after it would find consent where it expects -1 and no start.
        std::filesystem::remove(documents() / "gdpr.json");
        device().platform = c.platform;
        device().platformVersion = c.version;
        device().locale = c.locale;
        Market = c.market;
        consentStore(c.stored);
        json config = defaultAdConfig();
        config["enabled"] = c.enabled;
        auto m = manager(config);
        m->init(true);
        EXPECT_EQ(started("admob"), c.sdksStart);
        EXPECT_EQ(started("kidoz"), c.sdksStart);
        EXPECT_EQ(m->waterfall("interstitial").empty(), !c.sdksStart);
        // A second consent manager reads the store from disk, so this proves what was written and
        // not just what the global one holds in memory.
        GDPRManager reread;
        reread.init();
        EXPECT_EQ(reread.consentLevel, c.levelAfter);
        for (const char* slot : {"levelScene", "menuScene"}) {
            const json* s = m->getConfigForAdType(slot);
            ASSERT_NE(s, nullptr) << slot;
            EXPECT_EQ(s->value("enabled", false), c.slots) << slot;
        }
        EXPECT_TRUE(m->areAdsEnabled()) << "the per-type flags alone decide";
        // Start calls are recorded during init, but a network counts as ready only once its load
        // has been answered, which takes clock time.
        runFor(2000);
        for (const char* type : {"interstitial", "rewardedVideo"})
            EXPECT_EQ(m->getNetwork(type).has_value(), c.sdksStart) << type;
    }
}

// Init must be repeatable. The first one is held back by the missing German consent; after the
// answer two more follow, and neither may start AdMob twice or add a network to a list twice.
TEST_F(AdsTest, AgreeingLaterStartsTheNetworksOnce) {
    device().locale = "de_DE";
    consentStore(-1);
    auto m = manager();
    m->init(true);
    EXPECT_FALSE(started("admob"));
    gdpr->set_consent(1);
    m->init(false);
    m->init(false);
    EXPECT_EQ(m->waterfall("interstitial"), (std::vector<std::string>{"admob", "kidoz"})) << "built afresh";
    // The house network is listed as started although the default interstitial waterfall above
    // does not contain it.
    EXPECT_EQ(m->initedNetworks(), (std::vector<std::string>{"house", "admob", "kidoz"}));
    EXPECT_EQ(calls("admob", "start").size(), 1u) << "AdMob starts once per run";
}

TEST_F(AdsTest, TheNetworkLoadsForFamiliesWithTheUsersConsent) {
    // Both ways to consent are covered: level 1 as an answer given in Germany, level 2 in the US.
    // The load options must come out the same for both.
    for (int level : {1, 2}) {
        platform::ads::resetSdks();
        device().locale = level == 1 ? "de_DE" : "en_US";
        std::filesystem::remove(documents() / "gdpr.json");
        consentStore(level);
        json config = defaultAdConfig();
        config["dff"] = false; // a remote table cannot turn it off
        auto m = manager(config);
        m->init(true);
        runFor(1000);
        auto loads = calls("admob", "load");
        ASSERT_FALSE(loads.empty()) << level;
        EXPECT_EQ(loads[0]["options"]["designedForFamilies"], true) << level;
        EXPECT_EQ(loads[0]["options"]["childSafe"], true) << level;
        EXPECT_EQ(loads[0]["options"]["hasUserConsent"], true) << "level " << level << " consents";
    }
}

TEST_F(AdsTest, RewardedVideoWatchedOrSkippedAndTheAnalyticsMute) {
    consentStore(-1);
    ga = std::make_unique<GoogleAnalytics>();
    auto m = manager();
    m->init(true);
    runFor(1000);
    ASSERT_EQ(m->getNetwork("rewardedVideo"), "admob");
    std::vector<std::optional<bool>> heard;
    // The argument tells whether the ad was skipped: false for watched to the end, true for closed
    // too early. Each show adds one entry, so the list also reveals a callback that runs twice.
    auto listen = [&heard](std::optional<bool> a) { heard.push_back(a); };

    m->setCallback("admob", listen);
    m->show("rewardedVideo");
    EXPECT_EQ(sdk("admob").showing(), "rewardedVideo");
    // Analytics are muted from the show until the ad gives the app back, so time spent in the ad
    // is not recorded.
    EXPECT_TRUE(ga->ignored());
    runFor(platform::ads::Script{}.rewardAfterMs + 100);
    ASSERT_TRUE(sdk("admob").tapClose());
    EXPECT_EQ(heard, (std::vector<std::optional<bool>>{false})) << "watched to the end: not skipped";
    EXPECT_FALSE(ga->ignored());

    runFor(1000); // the reload after the close
    ASSERT_EQ(m->getNetwork("rewardedVideo"), "admob");
    // The callback was used up by the first ad and has to be set again before each show that
    // should report.
    m->setCallback("admob", listen);
    m->show("rewardedVideo");
    EXPECT_FALSE(sdk("admob").tapClose()) << "no close button at first";
    runFor(platform::ads::Script{}.closeAfterMs + 100);
    ASSERT_TRUE(sdk("admob").tapClose());
    // Runs past the moment the reward would have come. The list must still hold just two entries,
    // so an ad closed early sends no late second answer.
    runFor(platform::ads::Script{}.rewardAfterMs);
    EXPECT_EQ(heard, (std::vector<std::optional<bool>>{false, true})) << "closed before its reward";

    runFor(1000);
    ASSERT_EQ(m->getNetwork("interstitial"), "admob");
    m->setCallback("admob", listen);
    m->show("interstitial");
    runFor(platform::ads::Script{}.closeAfterMs + 100);
    ASSERT_TRUE(sdk("admob").tapClose());
    EXPECT_EQ(heard.back(), std::optional<bool>(false));
    // Called straight after the close, with no time for the reload to be answered and no new
    // callback set. Both the empty screen and the unchanged count of three depend on that.
    m->show("interstitial");
    EXPECT_FALSE(sdk("admob").showing()) << "nothing ready until the reload is answered";
    EXPECT_EQ(heard.size(), 3u) << "the callback served one ad";
}

TEST_F(AdsTest, AFailedKidozLoadHandsOverToAdMob) {
    consentStore(-1);
    sdk("kidoz").script().loadFails = {"interstitial"};
    auto m =
        manager({{"enabled", true}, {"interstitial", {{"enabled", true}, {"network", {"kidoz", "admob"}}}}});
    m->init(true);
    // No time has passed since init, so Kidoz has not answered yet. AdMob is asked only after the
    // failure arrives, not in parallel.
    EXPECT_TRUE(calls("admob", "load").empty());
    runFor(2000);
    ASSERT_EQ(calls("kidoz", "load").size(), 1u);
    ASSERT_EQ(calls("admob", "load").size(), 1u);
    EXPECT_EQ(calls("admob", "load")[0]["type"], "interstitial");
    EXPECT_TRUE(logged("Cache fail: kidoz, interstitial"));
    EXPECT_EQ(m->getNetwork("interstitial"), "admob");
}

TEST_F(AdsTest, ANetworkThatCannotStartLeavesTheWaterfall) {
    // Two causes with the same outcome: the SDK refuses to start, or the app id is empty. The
    // script fails the start only in the first pass, so in the second the missing id alone must
    // take AdMob out.
    for (bool missingId : {false, true}) {
        SCOPED_TRACE(missingId ? "no app id" : "start fails");
        platform::ads::resetSdks();
        consentStore(2);
        GameConfig.admobAppID = missingId ? "" : "ca-app-pub-1~2";
        sdk("admob").script().startFails = !missingId;
        auto m = manager();
        m->init(true);
        runFor(2000);
        EXPECT_EQ(m->initedNetworks(), (std::vector<std::string>{"house", "kidoz"}));
        EXPECT_EQ(m->waterfall("interstitial"), (std::vector<std::string>{"kidoz"}));
        EXPECT_EQ(m->waterfall("rewardedVideo"), (std::vector<std::string>{"kidoz"}));
        EXPECT_EQ(m->getNetwork("interstitial"), "kidoz") << "the next network moved up and was loaded";
        EXPECT_TRUE(logged(missingId ? "No AdMob app ID set, cannot call init!" : "Init fail: Admob"));
    }
}

TEST_F(AdsTest, TheHouseAdServesOnlyInterstitials) {
    consentStore(2);
    // A network entry may be a single name or a list in order of preference. The unknown third
    // name is logged with its position counted from 1 and does not stop the others.
    auto m = manager({{"enabled", true},
                      {"interstitial", {{"enabled", true}, {"network", "house"}}},
                      {"rewarded", {{"enabled", true}, {"network", {"house", "admob", "nosuch"}}}}});
    m->init(true);
    EXPECT_TRUE(logged("Unknown rewarded network found: nosuch at table position 3"));
    EXPECT_EQ(m->getNetwork("interstitial"), "house");
    runFor(1000);
    // getNetwork is not a plain query: with nothing ready it starts a load. The house fails that
    // load, and AdMob, next in the list, is ready after another second.
    EXPECT_FALSE(m->getNetwork("rewardedVideo")) << "asking starts a load on the house, which has none";
    EXPECT_TRUE(logged("Cache fail: house, rewardedVideo"));
    runFor(1000);
    EXPECT_EQ(m->getNetwork("rewardedVideo"), "admob");
}

TEST_F(AdsTest, ThePanelOpensByItselfAtMostOncePerExpandAfter) {
    consentStore(2);
    auto m = manager({{"enabled", true},
                      {"panelView", {{"enabled", true}, {"network", {"kidoz"}}, {"expandAfter", 180}}}});
    m->init(true);
    runFor(2000);
    auto load = calls("kidoz", "load");
    ASSERT_EQ(load.size(), 1u);
    EXPECT_EQ(load[0]["options"], (json{{"adPosition", "bottom"}, {"handlePosition", "right"}}));
    struct Step {
        double atSeconds;
        std::vector<json> shows; // the options of each show call, in order
    };
    const json open = {{"open", true}}, plain = json::object();
    // With expandAfter at 180 s, the call at 200 s opens the panel and restarts the wait. At 379 s
    // only 179 s have passed, so it stays a plain show; at 381 s it is 181 s and the panel opens
    // again. An opening sends two show calls, the open request first.
    const Step steps[] = {
        {100, {plain}}, {200, {open, plain}}, {300, {plain}}, {379, {plain}}, {381, {open, plain}}};
    for (const auto& s : steps) {
        runTo(s.atSeconds * 1000);
        // Recorded calls pile up over the steps, so only those added after this count belong to
        // the current one.
        std::size_t before = calls("kidoz", "show").size();
        EXPECT_TRUE(m->showLevelScenePanel(true)) << s.atSeconds;
        auto shows = calls("kidoz", "show");
        std::vector<json> got;
        for (std::size_t i = before; i < shows.size(); ++i)
            got.push_back(shows[i]["options"]);
        EXPECT_EQ(got, s.shows) << "at " << s.atSeconds << " s";
        EXPECT_TRUE(sdk("kidoz").panelShown());
    }
    m->showLevelScenePanel(false);
    EXPECT_FALSE(sdk("kidoz").panelShown());
}

TEST_F(AdsTest, AnAdThatNeverReportsItsCloseDoesNotHoldTheGame) {
    consentStore(2);
    ga = std::make_unique<GoogleAnalytics>();
    sdk("admob").script().closeNeverReported = true;
    auto m = manager();
    m->init(true);
    runFor(1000);
    int heard = 0;
    m->setCallback("admob", [&heard](std::optional<bool> a) { heard += a == std::optional<bool>(false); });
    m->show("interstitial");
    runFor(3000);
    ASSERT_TRUE(sdk("admob").tapClose());
    // The time-out runs from the show, not from the tap. With the 3000 ms above, this stops 1000
    // ms before it is due, and the next 2000 ms carry the clock 1000 ms past it.
    runFor(AdNetworkAdapter::kCloseTimeoutMs - 4000);
    EXPECT_EQ(heard, 0);
    EXPECT_TRUE(ga->ignored());
    runFor(2000);
    EXPECT_EQ(heard, 1) << "the time-out resumes the flow";
    EXPECT_FALSE(ga->ignored());
    EXPECT_TRUE(logged("no close reported for interstitial"));

    // A show that fails gives the app back at once, a rewarded video as one not skipped.
    runFor(1000);
    sdk("admob").script().showFails = true;
    for (const char* type : {"interstitial", "rewardedVideo"}) {
        ASSERT_EQ(m->getNetwork(type), "admob") << type;
        m->setCallback("admob",
                       [&heard](std::optional<bool> a) { heard += a == std::optional<bool>(false); });
        m->show(type);
        EXPECT_TRUE(ga->ignored());
        runFor(100);
        EXPECT_FALSE(ga->ignored()) << type;
    }
    // One from the time-out and one from each of the two failed shows.
    EXPECT_EQ(heard, 3);
}

TEST_F(AdsTest, ARemoteTableOfAnotherShapeReadsAsDisabledOrMissing) {
    consentStore(2);
    // Values are not converted: "yes" and 1 do not count as true, and a string where an object
    // belongs reads as no entry at all. A well-formed entry beside them is still usable.
    auto m = manager({{"enabled", true},
                      {"interstitial", {{"enabled", "yes"}, {"network", "admob"}}},
                      {"panelView", {{"enabled", 1}, {"network", "kidoz"}}},
                      {"levelScene", "74"},
                      {"menuScene", {{"enabled", true}, {"appId", 50}}}});
    m->init(true);
    EXPECT_TRUE(m->waterfall("interstitial").empty());
    ASSERT_NE(m->getConfigForAdType("panelView"), nullptr);
    EXPECT_EQ((*m->getConfigForAdType("panelView"))["enabled"], false);
    EXPECT_EQ(m->getConfigForAdType("levelScene"), nullptr);
    EXPECT_EQ(m->getConfigForAdType("menuScene")->value("appId", 0), 50);
    EXPECT_EQ(m->getConfigForAdType("rewarded"), nullptr) << "missing";
    // A type name the manager does not know gives an empty object, while a known type missing from
    // the table gives null, so callers must check for null before reading.
    EXPECT_TRUE(m->getConfigForAdType("somethingElse")->empty());
}

TEST_F(AdsTest, ALoadThatNeverAnswersLeavesNothingWaiting) {
    consentStore(2);
    sdk("admob").script().loadNeverAnswers = {"interstitial"};
    auto m = manager();
    m->init(true);
    runFor(5000);
    // This question asks for a load again while the first is still open. The adapter drops the
    // request, which is why the count below stays at one load per type.
    EXPECT_FALSE(m->getNetwork("interstitial"));
    EXPECT_TRUE(logged("Admob: Ignoring cache request, already in progress"))
        << "asking does not pile up loads";
    EXPECT_EQ(calls("admob", "load").size(), 2u) << "one interstitial, one rewarded";
    m->show("interstitial"); // the race asks: nothing comes, nothing waits
    EXPECT_TRUE(calls("admob", "show").empty());
    EXPECT_EQ(m->getNetwork("rewardedVideo"), "admob") << "the other type is not held up";
}

} // namespace
} // namespace game
