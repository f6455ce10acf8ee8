// The consent prompt and the race's interstitial, played through the game binary with input scripts.
#include "GameRunner.hpp"
#include "PngPixel.hpp"

#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Every SDK call and event the run made, from "ads.jsonl".
std::vector<json> adLog(const fs::path& dir) {
    std::vector<json> out;
    std::ifstream f(dir / "Documents" / "ads.jsonl");
    for (std::string line; std::getline(f, line);)
        out.push_back(json::parse(line, nullptr, false));
    return out;
}
bool has(const std::vector<json>& log, const std::string& network, const std::string& call,
         const std::string& type = {}) {
    for (const auto& e : log)
        if (e.value("network", "") == network && e.value("call", "") == call &&
            (type.empty() || e.value("type", "") == type))
            return true;
    return false;
}
bool closed(const std::vector<json>& log, const std::string& type) {
    for (const auto& e : log)
        if (e.contains("event") && e["event"].value("phase", "") == "closed" && e["event"]["type"] == type)
            return true;
    return false;
}

class ConsentAndAds : public ::testing::Test {
  protected:
    void SetUp() override { dir = e2e::tempDir("brummo-ads"); }
    void TearDown() override { fs::remove_all(dir); }
    fs::path script(const std::string& text) {
        fs::path p = dir / "input.txt";
        std::ofstream(p) << text;
        return p;
    }
    fs::path dir;
};

// The android-phone profile: content 712 x 320. The prompt hangs off the bottom-right corner; its agree
// button (100 x 25) is centred 267.5 from the right and, with the German text, 49 from the bottom.
TEST_F(ConsentAndAds, AnEuDeviceIsAskedAndAgreeingStartsTheNetworks) {
    const fs::path shot = dir / "prompt.png";
    e2e::GameRun asked =
        e2e::runGame("--locale de_DE --frames 590 --screenshot " + shot.string(), dir / "asked");
    ASSERT_TRUE(e2e::endedOn(asked, "Scenes.MenuScene"));
    const json before = json::parse(std::ifstream(dir / "asked" / "Documents" / "gdpr.json"), nullptr, false);
    EXPECT_EQ(before.value("consentLevel", 0), -1);
    EXPECT_FALSE(has(adLog(dir / "asked"), "admob", "start")) << "no network before consent";
    // The agree button is green on the dimmed menu: (444.5, 278.6) in content units, 2400 / 712 pixels each.
    const long agree = e2e::pixelOf(shot, 1498, 939);
    EXPECT_GT((agree >> 8) & 0xFF, 0x90) << std::hex << agree;
    EXPECT_LT((agree >> 16) & 0xFF, 0x70) << std::hex << agree;

    const fs::path input = script("600 down 444 278\n604 up 444 278\n");
    e2e::GameRun agreed =
        e2e::runGame("--locale de_DE --frames 700 --input " + input.string(), dir / "agreed");
    ASSERT_TRUE(e2e::endedOn(agreed, "Scenes.MenuScene"));
    const json after = json::parse(std::ifstream(dir / "agreed" / "Documents" / "gdpr.json"), nullptr, false);
    ASSERT_TRUE(after.is_object()) << agreed.head();
    EXPECT_EQ(after.value("consentLevel", 0), 1);
    EXPECT_EQ(after.value("consentBtn0", ""), "Ich stimme zu");
    EXPECT_TRUE(after.contains("consentDate"));
    const auto log = adLog(dir / "agreed");
    EXPECT_TRUE(has(log, "admob", "start"));
    EXPECT_TRUE(has(log, "kidoz", "start"));
    EXPECT_TRUE(has(log, "admob", "load", "interstitial"));
}

// A race on a device outside the list (en_US), 960 x 640 (content 480 x 320): the first race opens no
// ad; after the podium, retry and the car choice's start, the race set up 180 s after the first opens the
// interstitial test ad, whose close button (417, 59) gives the race back.
TEST_F(ConsentAndAds, TheRaceOpensTheInterstitialOnceItsDelayHasPassed) {
    const fs::path shot = dir / "ad.png";
    const fs::path input = script("11000 down 240 42\n11004 up 240 42\n"   // podium: retry
                                  "11100 down 240 22\n11104 up 240 22\n"   // car choice: start
                                  "11400 down 417 59\n11404 up 417 59\n"); // the test ad's close
    e2e::GameRun r =
        e2e::runGame("--screen 960x640 --scene Scenes.GameScene --params "
                     "'{\"appID\":\"se.quorvel.trundlewop\",\"isBundled\":true,\"autodrive\":true}' "
                     "--set levelId=1 --frames 11600 --input " +
                         input.string() + " --screenshot " + shot.string() + " --screenshot-at 11300",
                     dir / "race");
    // Not the simulator, where no network starts; its race lines are not logged, the podium's are.
    ASSERT_TRUE(r.logged("RaceResult winningOrder")) << "the first race never reached the podium:\n"
                                                     << r.head();
    const json gdpr = json::parse(std::ifstream(dir / "race" / "Documents" / "gdpr.json"), nullptr, false);
    EXPECT_EQ(gdpr.value("consentLevel", 0), 2);
    const auto log = adLog(dir / "race");
    int shows = 0;
    for (const auto& e : log)
        if (e.value("call", "") == "show") {
            ++shows;
            EXPECT_GT(e.value("t", 0.0), 180000) << "not before the delay";
        }
    EXPECT_EQ(shows, 1);
    EXPECT_TRUE(has(log, "admob", "show", "interstitial"));
    EXPECT_TRUE(closed(log, "interstitial")) << "the close button was tapped";
    EXPECT_TRUE(e2e::endedOn(r, "Scenes.GameScene"));
    // The card: orange-yellow in the middle of the screen at frame 11300.
    const long card = e2e::pixelOf(shot, 480, 400);
    EXPECT_GT((card >> 16) & 0xFF, 0xE0) << std::hex << card;
    EXPECT_LT(card & 0xFF, 0x60) << std::hex << card;
}

// The pack grid on a device outside the list: a tap on the second pack (388, 146) asks first, as an ad
// is ready; "yes" shows the rewarded test ad, watched to its end, whose close button (562, 59) lets the
// pack open on its level screen.
TEST_F(ConsentAndAds, ThePackGridShowsARewardedVideoBeforeThePack) {
    const fs::path input =
        script("700 down 388 146\n704 up 388 146\n760 alert 1\n1100 down 562 59\n1104 up 562 59\n");
    e2e::GameRun r = e2e::runGame("--frames 1250 --input " + input.string(), dir / "grid");
    ASSERT_TRUE(r.logged("Do you want to download these levels?")) << "the pack grid never asked:\n"
                                                                   << r.head();
    const auto log = adLog(dir / "grid");
    EXPECT_TRUE(has(log, "admob", "show", "rewardedVideo"));
    bool rewarded = false;
    for (const auto& e : log)
        rewarded = rewarded || (e.contains("event") && e["event"].value("phase", "") == "reward");
    EXPECT_TRUE(rewarded);
    EXPECT_TRUE(closed(log, "rewardedVideo"));
    EXPECT_TRUE(e2e::endedOn(r, "Scenes.LevelScene"));
}

// A promo configuration cached by an earlier run whose adConfig enables the panel: the first pack's tile
// (176, 91) opens its level screen, which docks the Kidoz test panel once its intro has run.
TEST_F(ConsentAndAds, ARemoteConfigurationPutsThePanelOnTheLevelScreen) {
    std::ifstream packaged(fs::path(BRUMMO_RESOURCE_DIR) / "Promo" / "Bundle" / "promoConfig.json");
    json promo = json::parse(packaged, nullptr, false);
    ASSERT_TRUE(promo.is_object());
    promo["adConfig"] = {{"enabled", true},
                         {"interstitial", {{"enabled", true}, {"network", {"admob"}}}},
                         {"panelView", {{"enabled", true}, {"network", "kidoz"}, {"expandAfter", 180}}}};
    fs::create_directories(dir / "panel" / "Caches");
    std::ofstream(dir / "panel" / "Caches" / "promoConfig.json") << promo.dump();
    const fs::path input = script("700 down 176 91\n704 up 176 91\n");
    e2e::GameRun r = e2e::runGame("--frames 1500 --input " + input.string(), dir / "panel");
    ASSERT_TRUE(e2e::endedOn(r, "Scenes.LevelScene"));
    const auto log = adLog(dir / "panel");
    EXPECT_TRUE(has(log, "kidoz", "load", "panelView"));
    EXPECT_TRUE(has(log, "kidoz", "show", "panelView"));
    EXPECT_FALSE(has(log, "admob", "load", "rewardedVideo")) << "the remote table replaces the default whole";
}

} // namespace
