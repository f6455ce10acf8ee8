// The settings window over a stand-in level screen: the switches' volumes and saved settings, the rate
// link per market, the data-policy link, the hidden log viewer behind the parental gate, and leaving.
#include "Scenes/settingScene.hpp"

#include "Configs/CoreConfig.hpp"
#include "Configs/EngineConfig.hpp"
#include "Configs/TranslationConfig.hpp"
#include "Scenes/MenuScene.hpp"
#include "Widgets/ParentLock.hpp"
#include "game/Classes/ScreenTestEnv.hpp"
#include "platform/audio/RecordingAudio.hpp"
#include "platform/ui/System.hpp"

#include <fstream>
#include <nlohmann/json.hpp>

namespace game::test {

namespace {
// An empty scene is enough, since the tests only need its name and the params it was entered with.
class Opener : public platform::Scene {};
constexpr const char* kOpener = "Scenes.LevelScene";
} // namespace

// Each test starts on the opener with the settings window registered but not yet entered. Globals
// such as Market or the two settings can thus still be changed before open() builds the window
// from them.
class SettingSceneTest : public ScreenTest {
  protected:
    void SetUp() override {
        ScreenTest::SetUp();
        ASSERT_TRUE(TranslationConfig::load());
        platform::systemServices().reset();
        auto& scenes = platform::sceneManager();
        scenes.registerScene<Opener>(kOpener);
        scenes.registerScene<settingScene>(settingScene::kSceneName);
        scenes.registerScene<ParentLock>(ParentLock::kSceneName);
        platform::SceneOptions o;
        // fromMenu starts as true so that the leaving test can see it come back as false, while
        // appID has to return unchanged.
        o.params =
            platform::SceneParams(nlohmann::json{{"appID", "se.quorvel.trundlewop"}, {"fromMenu", true}});
        scenes.gotoScene(kOpener, o);
        runMs(50);
    }
    void TearDown() override {
        platform::sceneManager().reset();
        platform::systemServices().reset();
        ScreenTest::TearDown();
    }
    /// Enters the window as the level screen's cogwheel does once the gate is passed.
    settingScene& open() {
        platform::SceneOptions o;
        o.effect = platform::SceneEffect::Fade;
        // The fade takes 100 ms and the run below 150 ms, so the transition is over when the
        // caller gets the window.
        o.time = 100;
        // The opener's params travel with the window, which hands them back on leaving.
        o.params = platform::sceneManager().getScene(kOpener)->params();
        platform::sceneManager().gotoScene(settingScene::kSceneName, o);
        runMs(150);
        return window();
    }
    settingScene& window() {
        auto* s = dynamic_cast<settingScene*>(platform::sceneManager().getScene(settingScene::kSceneName));
        EXPECT_TRUE(s);
        return *s;
    }
    // Touches the middle of the object as it stands on the screen. No time passes in here, so
    // callers run the clock themselves when the tap starts a transition.
    static void tap(const platform::DisplayObject& o) {
        auto b = o.contentBounds();
        const double x = (b.xMin + b.xMax) / 2, y = (b.yMin + b.yMax) / 2;
        platform::input().touch(platform::TouchEvent::Phase::Began, x, y);
        platform::input().touch(platform::TouchEvent::Phase::Ended, x, y);
    }
    static double middleY(const platform::DisplayObject& o) {
        auto b = o.contentBounds();
        return (b.yMin + b.yMax) / 2;
    }
    // Counts the click sounds played so far and checks on the way that none used channel 1, which
    // carries the music and follows the music switch's volume.
    int clicks() const {
        int n = 0;
        for (const auto& p : audio->plays())
            if (p.path == "Resource/Sounds/navigation.mp3") {
                EXPECT_GE(p.channel, 2);
                ++n;
            }
        return n;
    }
    // Reads the settings from disk, not from memory. A missing or broken file gives an empty
    // object instead of an exception, so callers choose a default that differs from the value they
    // expect once it has been saved.
    nlohmann::json saved() const {
        std::ifstream in(documents() / "data.json");
        auto j = nlohmann::json::parse(in, nullptr, false);
        return j.is_object() ? j : nlohmann::json::object();
    }
    std::string current() const { return platform::sceneManager().getSceneName("current"); }

    // Records the sounds played and the channel volumes for the whole test, the window's closing
    // included.
    game::test::RecordingAudioScope audio;
};

// A switch is set by where the finger leaves its track: a press, an optional slide, a release.
struct SwitchCase {
    const char* name;
    bool music;     ///< the music switch, else the sound switch
    bool startOn;   ///< its setting before
    double pressAt; ///< where the finger goes down, as a fraction of the track (0 left end, 1 right end)
    double releaseAt;
    bool on; ///< the switch afterwards
};
// Makes a failing case print its name in the test output instead of its raw bytes.
void PrintTo(const SwitchCase& c, std::ostream* os) {
    *os << c.name;
}

class SettingSwitches : public SettingSceneTest, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(SettingSwitches, SetByTheReleaseAndApplyAtOnce) {
    const SwitchCase& c = GetParam();
    // Both settings are set before the window opens, since it reads them then. The one not under
    // test stays true and must still be true at the end.
    musicSetting = soundSetting = true;
    (c.music ? musicSetting : soundSetting) = c.startOn;
    auto& w = open();
    const settingScene::Switch& s = c.music ? w.musicSwitch() : w.soundSwitch();
    EXPECT_EQ(s.on, c.startOn);
    EXPECT_DOUBLE_EQ(s.handle->x, c.startOn ? s.right : s.left) << "the handle shows the saved setting";
    audio->play(audio->loadSound("engine.wav"), 5, -1); // the engine loop keeps its channel busy
    // No switch sets 0.5: music gives 0.3 or 0, sound 1 or 0. A channel still at 0.5 afterwards
    // was therefore left alone.
    for (int ch = 1; ch <= audio->numChannels(); ++ch)
        audio->setVolume(ch, 0.5f); // a switch sets its own channels only

    auto tb = s.track->contentBounds();
    // Turns a fraction of the track into a screen position. Values outside 0 to 1 are meant: on a
    // track from 100 to 200, -2.0 gives -100 and 3.0 gives 400, both well off the ends.
    auto at = [&](double f) { return tb.xMin + f * (tb.xMax - tb.xMin); };
    const double y = middleY(*s.track);
    const int before = clicks();
    platform::input().touch(platform::TouchEvent::Phase::Began, at(c.pressAt), y);
    // The finger also leaves the track by 40 in y, so the switch has to keep following a touch
    // that began on it. For a plain tap the x stays the same.
    platform::input().touch(platform::TouchEvent::Phase::Moved, at(c.releaseAt), y + 40);
    platform::input().touch(platform::TouchEvent::Phase::Ended, at(c.releaseAt), y + 40);
    EXPECT_EQ(clicks(), before + 1) << "the click plays on every release";
    EXPECT_EQ(s.on, c.on);

    // The setting applies at once, to the channels it owns only.
    EXPECT_EQ(musicSetting, c.music ? c.on : true);
    EXPECT_EQ(soundSetting, c.music ? true : c.on);
    // Channel 1 belongs to the music switch: 0.3 when on, 0 when off, and the untouched 0.5 when
    // the sound switch was the one used.
    EXPECT_FLOAT_EQ(audio->volume(1), !c.music ? 0.5f : c.on ? 0.3f : 0.0f);
    // The sample takes the first effect channel, the busy channel 5, its neighbour and the last
    // one, so a switch that passed over playing or high channels would be noticed.
    for (int ch : {2, 5, 6, audio->numChannels()})
        EXPECT_FLOAT_EQ(audio->volume(ch), c.music ? 0.5f : c.on ? 1.0f : 0.0f) << "channel " << ch;

    // Twice the settling time, so the handle and bar are compared at rest.
    runMs(100);
    EXPECT_DOUBLE_EQ(s.handle->x, c.on ? s.right : s.left) << "the handle settles in 50 ms";
    EXPECT_NEAR(s.bar->x + s.bar->width(), s.handle->x, 1.01) << "the fill bar reaches the handle";
}

// The side of the release decides, not a toggle: an off switch tapped at 0.3 stays off, and one
// pressed at 0.85 but let go at -2.0 turns off.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingSwitches,
    ::testing::Values(SwitchCase{"MusicTapRightHalfTurnsOn", true, false, 0.8, 0.8, true},
                      SwitchCase{"MusicTapLeftHalfTurnsOff", true, true, 0.2, 0.2, false},
                      SwitchCase{"AnOffSwitchTappedLeftStaysOff", true, false, 0.3, 0.3, false},
                      SwitchCase{"HandleSlidOutPastTheLeftEndTurnsOff", true, true, 0.85, -2.0, false},
                      SwitchCase{"SlidOutToTheRightTurnsOn", false, false, 0.15, 3.0, true},
                      SwitchCase{"SoundOffSilencesEveryEffectChannel", false, true, 0.9, 0.1, false},
                      SwitchCase{"SoundTapRightHalfTurnsOn", false, false, 0.7, 0.7, true}),
    [](const ::testing::TestParamInfo<SwitchCase>& test) { return std::string(test.param.name); });

TEST_F(SettingSceneTest, LeavingSavesAndReturnsToTheOpenerWithItsParams) {
    auto& w = open();
    EXPECT_EQ(w.musicSwitch().on, true);
    auto tb = w.musicSwitch().track->contentBounds();
    // Three units from the left end lies in the off half, so this tap turns the music off.
    platform::input().touch(platform::TouchEvent::Phase::Began, tb.xMin + 3, middleY(*w.musicSwitch().track));
    platform::input().touch(platform::TouchEvent::Phase::Ended, tb.xMin + 3, middleY(*w.musicSwitch().track));
    EXPECT_EQ(saved().value("musicSetting", true), true) << "storage changes only on leaving";

    // A transition of someone else's keeps running when the window goes.
    auto other = platform::newRect(&platform::display().stage(), 0, 0, 10, 10);
    platform::TransitionParams toast;
    toast.values = {{platform::Property::Alpha, 0}};
    toast.time = 2000;
    toast.tag = "toast";
    auto running = platform::transitions().to(other, toast);

    tap(*w.closeButton());
    // Noted before the clock runs, while the last sound played is still the closing click.
    const int clickChannel = audio->plays().back().channel;
    runMs(200);
    EXPECT_EQ(current(), kOpener);
    const auto& back = platform::sceneManager().getScene(kOpener)->params().json();
    EXPECT_EQ(back.value("appID", ""), "se.quorvel.trundlewop");
    EXPECT_EQ(back.value("fromMenu", true), false) << "so the level screen skips its preview";
    // The defaults are the opposite of what is expected, so a key missing from the file fails the
    // test as well.
    EXPECT_EQ(saved().value("musicSetting", true), false);
    EXPECT_EQ(saved().value("soundSetting", false), true);
    EXPECT_TRUE(running.active()) << "only the window's own transitions are cancelled";
    EXPECT_EQ(audio->playingPath(clickChannel), "Resource/Sounds/navigation.mp3")
        << "the closing click plays out after the window has gone";
    // The stage outlives the window, so the test takes its own rectangle away.
    other->removeSelf();

    // The next start reads the saved setting and keeps the music channel silent.
    musicSetting = true;
    Startup::run(Startup::standardHooks({}));
    EXPECT_FALSE(musicSetting);
    EXPECT_FLOAT_EQ(audio->volume(1), 0.0f);
    EXPECT_FLOAT_EQ(audio->volume(2), 1.0f);
}

// The press is taken without closing anything, and the release closes. Both names of the key, back
// and deleteBack, have to work.
TEST_F(SettingSceneTest, BackClosesOnTheReleaseAndTakesBothPhases) {
    device().platform = "android";
    open();
    EXPECT_TRUE(platform::input().key({platform::KeyEvent::Phase::Down, "back"}))
        << "an untaken press would leave the app";
    // The same 200 ms that completes the closing further down shows here that the press alone
    // started none.
    runMs(200);
    EXPECT_EQ(current(), settingScene::kSceneName);
    EXPECT_TRUE(platform::input().key({platform::KeyEvent::Phase::Up, "deleteBack"}));
    runMs(200);
    EXPECT_EQ(current(), kOpener);
    // With the window closed the same key must go untaken, or the opener would lose it to a
    // listener that no longer has a window.
    EXPECT_FALSE(platform::input().key({platform::KeyEvent::Phase::Up, "back"})) << "the listener has gone";
}

struct RateCase {
    const char* market;
    const char* appleId;
    bool shown;      ///< the rate button exists
    const char* url; ///< the address opened, "" for none
    bool storePopup; ///< the store's app-page pop-up for the package
};
void PrintTo(const RateCase& c, std::ostream* os) {
    *os << c.market << (*c.appleId ? " with an App Store id" : "");
}

// Runs the window once for each market, with the market and the store id set before it is built.
class SettingRateLink : public SettingSceneTest, public ::testing::WithParamInterface<RateCase> {};

TEST_P(SettingRateLink, OpensTheMarketsRatingPage) {
    const RateCase& c = GetParam();
    // Whether there is a rate button is settled as the window is built, so both values must be in
    // place before open().
    Market = c.market;
    appleID = c.appleId;
    auto& w = open();
    ASSERT_EQ(w.rateButton() != nullptr, c.shown);
    // The policy button has to stay below the sound switch whether or not the rate button is
    // there.
    EXPECT_GT(w.policyButton()->contentBounds().yMin, w.soundSwitch().track->contentBounds().yMax);
    if (!c.shown) {
        // Without a button there is nothing to press, and the flag must not have been set just by
        // opening the window.
        EXPECT_FALSE(rateApp);
        return;
    }
    // Only the press is sent at first. Everything checked before the release further down must
    // therefore come from the press, unlike the switches, which act on release.
    platform::input().touch(platform::TouchEvent::Phase::Began, w.rateButton()->x, w.rateButton()->y);
    EXPECT_EQ(clicks(), 1) << "a button acts on the press";
    EXPECT_TRUE(rateApp);
    const auto& system = platform::systemServices();
    if (*c.url) {
        ASSERT_EQ(system.openedURLs().size(), 1u);
        EXPECT_EQ(system.openedURLs()[0], c.url);
    } else {
        EXPECT_TRUE(system.openedURLs().empty());
    }
    // A market leads to an address, to the store pop-up or to neither, and the case says which, so
    // the other one is checked to be absent too.
    ASSERT_EQ(system.appPages().size(), c.storePopup ? 1u : 0u);
    if (c.storePopup) {
        EXPECT_EQ(system.appPages()[0].store, "google");
        EXPECT_EQ(system.appPages()[0].appId, "se.quorvel.brummo");
    }
    platform::input().touch(platform::TouchEvent::Phase::Ended, w.rateButton()->x, w.rateButton()->y);
    EXPECT_EQ(current(), settingScene::kSceneName) << "the window stays";
}

// Google uses the pop-up and opens no address; amazon and apple with an id open one. Apple without
// an id has no button, while samsung has one that sets the flag and opens nothing.
INSTANTIATE_TEST_SUITE_P(
    Markets, SettingRateLink,
    ::testing::Values(RateCase{"google", "", true, "", true},
                      RateCase{"amazon", "", true,
                               "http://www.amazon.com/gp/mas/dl/android?p=se.quorvel.brummo", false},
                      RateCase{"apple", "1234567890", true,
                               "https://itunes.apple.com/app/id1234567890?action=write-review&mt=8", false},
                      RateCase{"apple", "", false, "", false}, RateCase{"samsung", "", true, "", false}),
    [](const ::testing::TestParamInfo<RateCase>& test) {
        // Test names must be unique within the suite. Apple occurs twice, so the case with an id
        // becomes appleWithId.
        return std::string(test.param.market) + (*test.param.appleId ? "WithId" : "");
    });

TEST_F(SettingSceneTest, DataPolicyOpensTheWebServicesPageInTheLanguage) {
    // The language is set before the window opens and has to appear in the address as its lang
    // value.
    currentLocaleShort = "de";
    // The base ends in a slash, and the expected address shows that joining it to the page doesn't
    // double it.
    setServerBase("http://10.0.0.7:9000/");
    auto& w = open();
    platform::input().touch(platform::TouchEvent::Phase::Began, w.policyButton()->x, w.policyButton()->y);
    ASSERT_EQ(platform::systemServices().openedURLs().size(), 1u);
    EXPECT_EQ(platform::systemServices().openedURLs()[0], "http://10.0.0.7:9000/privacy?lang=de");
    // Takes this test's address out of the global setting again.
    setServerBase("http://127.0.0.1:8080");
}

// Walks the whole way to the log: a wrong answer, a right one, then the hidden opener inside the
// window.
TEST_F(SettingSceneTest, TheLogViewerIsReachedOnlyThroughTheGate) {
    device().deviceId = debugDeviceList().front(); // the gate asks 1 + 1
    // What the gate runs after a right answer. It passes no params, as the window has to open
    // without them too.
    auto goToSettings = [] {
        platform::SceneOptions o;
        o.effect = platform::SceneEffect::Fade;
        o.time = 100;
        platform::sceneManager().gotoScene(settingScene::kSceneName, o);
    };
    openParentLock(goToSettings);
    // The gate needs this time to come in before its keys are tapped.
    runMs(450);
    auto* gate = dynamic_cast<ParentLock*>(platform::sceneManager().getScene(ParentLock::kSceneName));
    ASSERT_TRUE(gate);
    // Keys count from zero while their digits start at 1, so index 2 is the digit 3 and index 1 is
    // the right answer, 2.
    tap(*gate->keys()[2]); // 3: wrong
    runMs(600);
    EXPECT_EQ(current(), kOpener) << "a wrong answer keeps the window shut";

    openParentLock(goToSettings);
    runMs(450);
    // The gate is looked up again after the second opening, since the pointer from the first one
    // may no longer be valid.
    gate = dynamic_cast<ParentLock*>(platform::sceneManager().getScene(ParentLock::kSceneName));
    ASSERT_TRUE(gate);
    tap(*gate->keys()[1]);
    runMs(600);
    ASSERT_EQ(current(), settingScene::kSceneName);

    // Written just before the viewer opens, so it has to be the first line shown.
    LOGGER.log("Game", "newest line");
    auto& w = window();
    EXPECT_TRUE(w.logLayers().empty());
    tap(*w.logOpener());
    ASSERT_EQ(w.logLayers().size(), 1u);
    auto* layer = dynamic_cast<platform::Group*>(w.logLayers()[0].get());
    ASSERT_TRUE(layer);
    auto* text = dynamic_cast<platform::TextObject*>(layer->child(1));
    ASSERT_TRUE(text);
    // Searching backwards from position 0 can match only at the start, so this tests that the text
    // begins with the line.
    EXPECT_EQ(text->text().rfind("LOG  : [Game] newest line", 0), 0u) << "newest line first:\n"
                                                                      << text->text();
    // The layer fills the space from the bottom of the close button to the bottom of the screen.
    EXPECT_NEAR(layer->contentBounds().yMin, w.closeButton()->contentBounds().yMax, 0.01);
    EXPECT_NEAR(layer->contentBounds().yMax, platform::display().contentHeight(), 0.01);
    EXPECT_LE(text->contentBounds().yMax, platform::display().contentHeight() + 0.01) << "only what fits";

    // The layer takes no touches: the switch beneath it still works.
    const auto& music = w.musicSwitch();
    auto tb = music.track->contentBounds();
    // The point lies under the log layer. If the layer took touches, the music setting would stay
    // on.
    platform::input().touch(platform::TouchEvent::Phase::Began, tb.xMin + 2, middleY(*music.track));
    platform::input().touch(platform::TouchEvent::Phase::Ended, tb.xMin + 2, middleY(*music.track));
    EXPECT_FALSE(musicSetting);
    tap(*w.logOpener());
    EXPECT_EQ(w.logLayers().size(), 2u) << "every release adds a layer";
}

// Covers the way a player takes: menu, gate, settings, and back to the menu that opened them
// instead of the level screen.
TEST_F(SettingSceneTest, TheMainMenusCogwheelLeadsThroughTheGateAndBack) {
    device().deviceId = debugDeviceList().front(); // the gate asks 1 + 1
    auto& scenes = platform::sceneManager();
    registerMenuScenes();
    // This must follow registerMenuScenes, so that the later registration under the same name is
    // the one in force.
    scenes.registerScene<settingScene>(settingScene::kSceneName); // the real window, not a stand-in
    scenes.gotoScene(MenuScene::kSceneName);
    // The cogwheel is tapped only after it has had time to appear.
    runMs(2500); // the cogwheel fades in
    auto* menu = dynamic_cast<MenuScene*>(scenes.getScene(MenuScene::kSceneName));
    ASSERT_TRUE(menu);
    ASSERT_TRUE(menu->cogwheel());
    tap(*menu->cogwheel());
    runMs(450);
    auto* gate = dynamic_cast<ParentLock*>(scenes.getScene(ParentLock::kSceneName));
    ASSERT_TRUE(gate) << "the cogwheel opens the gate first";
    tap(*gate->keys()[1]);
    runMs(600);
    ASSERT_EQ(current(), settingScene::kSceneName);
    tap(*window().closeButton());
    runMs(200);
    EXPECT_EQ(current(), MenuScene::kSceneName);
    // The default is true, so the menu must really have been given fromMenu as false on the way
    // back.
    EXPECT_EQ(scenes.getScene(MenuScene::kSceneName)->params().json().value("fromMenu", true), false);
}

} // namespace game::test
