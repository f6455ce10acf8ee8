// The level screen: the pack's music once per visit chain, a tile tap that leads on (or is blocked),
// and the back key that acts only once the intro is over.
#include "Scenes/LevelScene.hpp"

#include "Configs/TranslationConfig.hpp"
#include "Widgets/ParentLock.hpp"
#include "Widgets/toastMessagingService.hpp"
#include "game/Classes/ScreenTestEnv.hpp"
#include "platform/audio/RecordingAudio.hpp"
#include "platform/display/Image.hpp"

namespace game::test {

namespace {
constexpr const char* kPack = "se.quorvel.trundlewop";
class Blank : public platform::Scene {};
} // namespace

class LevelSceneTest : public ScreenTest {
  protected:
    // Progress and the music state are shared between tests, so both are cleared here. Otherwise a
    // tile could be open, or the music already running, because of an earlier test.
    void SetUp() override {
        ScreenTest::SetUp();
        ASSERT_TRUE(TranslationConfig::load());
        auto& sm = platform::sceneManager();
        registerLevelFlowScenes();
        sm.registerScene<Blank>("Scenes.MenuScene");
        sm.registerScene<Blank>("Scenes.CarSelectScene");
        sm.registerScene<ParentLock>(ParentLock::kSceneName);
        carLevelProgress.clear();
        LevelScene::stopMusic();
    }
    // The scenes go first so that none is left to start the music again after it is stopped. The
    // audio member is still alive at this point, as members are destroyed after TearDown.
    void TearDown() override {
        platform::sceneManager().reset();
        LevelScene::stopMusic();
        ScreenTest::TearDown();
    }
    // The fromMenu key is left out, not set to false, when the visit does not come from the menu.
    // The 50 ms are too short for the intro to finish, which the back key test depends on.
    void enter(bool fromMenu) {
        nlohmann::json p{{"appID", kPack}, {"isBundled", true}};
        if (fromMenu) p["fromMenu"] = true;
        platform::SceneOptions o;
        o.params = platform::SceneParams(p);
        platform::sceneManager().gotoScene(LevelScene::kSceneName, o);
        runMs(50);
    }
    LevelScene* screen() {
        return dynamic_cast<LevelScene*>(platform::sceneManager().getScene(LevelScene::kSceneName));
    }
    std::string current() { return platform::sceneManager().getSceneName("current"); }
    // The index counts from 0 while level ids count from 1, so tile 1 is level 2. The middle of
    // the picture is converted to content coordinates when tapped, so the touch follows the tile's
    // present place in the row. There is no range check, so the tile must exist.
    void tapTile(int index) {
        const auto& pic = screen()->row().tiles()[index]->picture();
        double cx, cy;
        pic->localToContent(pic->width() / 2, pic->height() / 2, cx, cy);
        platform::input().touch(platform::TouchEvent::Phase::Began, cx, cy);
        platform::input().touch(platform::TouchEvent::Phase::Ended, cx, cy);
        runMs(50);
    }
    // Counts the starts recorded on channel 1, which carries the pack's music, including ones that
    // have ended. A restarted stream therefore shows up as 2 even if just one is playing.
    int musicPlays() {
        int n = 0;
        for (const auto& p : audio->plays())
            n += p.channel == 1 ? 1 : 0;
        return n;
    }
    // Built before SetUp runs, so sounds started from then on are recorded here.
    game::test::RecordingAudioScope audio;
};

TEST_F(LevelSceneTest, BackKeyWaitsForThePreviewThenLeavesForTheMenuAndStopsTheMusic) {
    enter(true);
    EXPECT_FALSE(screen()->introDone());
    EXPECT_FALSE(screen()->backButton()->isEnabled());
    // A result of false means the key was not handled, which leaves it to the platform.
    EXPECT_FALSE(platform::input().pressKey("back")) << "during the preview the key is the system's";
    EXPECT_EQ(current(), LevelScene::kSceneName);
    runMs(1100);
    EXPECT_TRUE(screen()->introDone());
    EXPECT_TRUE(screen()->backButton()->isEnabled());
    EXPECT_EQ(audio->playingPath(1), std::string("Resource/") + kPack + "/Sounds/music1.mp3");
    // Other keys pass through unhandled even when the intro is over, whereas deleteBack on the
    // next line does the same as back.
    EXPECT_FALSE(platform::input().pressKey("volumeUp"));
    EXPECT_TRUE(platform::input().pressKey("deleteBack"));
    runMs(50);
    EXPECT_EQ(current(), "Scenes.MenuScene");
    EXPECT_EQ(audio->playingPath(1), "") << "the pack's music ends with the level screen";
    // The remembered pack is cleared along with the stream, so a later visit does not take the
    // music for still playing.
    EXPECT_EQ(LevelScene::musicPack(), "");
}

TEST_F(LevelSceneTest, ComingBackFromTheCarChoiceKeepsTheOneMusicStream) {
    // Level 1 has a time, so level 2, the tile at index 1, can be played.
    carLevelProgress[kPack]["1"].time = 20000;
    enter(false);
    EXPECT_EQ(musicPlays(), 1);
    tapTile(1);
    EXPECT_EQ(current(), "Scenes.CarSelectScene");
    EXPECT_EQ(levelId, 2);
    const auto& p = platform::sceneManager().getScene("Scenes.CarSelectScene")->params().json();
    EXPECT_EQ(p.value("appID", ""), kPack) << "the level screen's params travel on";
    // A new visit to the screen with the same pack, where the music must be recognised as already
    // running and not started again.
    enter(false);
    EXPECT_EQ(musicPlays(), 1) << "the music plays on, no second copy";
    EXPECT_NE(audio->playingPath(1), "");
}

TEST_F(LevelSceneTest, ALockedTileOnlyPlaysTheBlockedSoundAndRemembersThePlace) {
    enter(false);
    // Set to 0 so that the 3 found below can only come from the tap on the locked tile.
    levelId = 0;
    tapTile(2);
    EXPECT_EQ(current(), LevelScene::kSceneName);
    EXPECT_EQ(levelId, 3);
    // The blocked sound uses channel 2, so it does not cut off the music on channel 1.
    EXPECT_EQ(audio->playingPath(2), "Resource/Sounds/navigationBlocked.mp3");
}

TEST_F(LevelSceneTest, TheCogwheelOpensTheParentalGate) {
    enter(false);
    const auto& cog = screen()->settingsButton();
    ASSERT_TRUE(cog);
    double cx, cy;
    // The cogwheel is touched at its own origin, whereas the gate's key below is touched at half
    // its width and height.
    cog->localToContent(0, 0, cx, cy);
    platform::input().touch(platform::TouchEvent::Phase::Began, cx, cy);
    platform::input().touch(platform::TouchEvent::Phase::Ended, cx, cy);
    runMs(500);
    EXPECT_EQ(platform::sceneManager().getSceneName("overlay"), ParentLock::kSceneName);
    EXPECT_EQ(current(), LevelScene::kSceneName) << "the settings wait behind the gate";

    auto* gate = dynamic_cast<ParentLock*>(platform::sceneManager().getScene(ParentLock::kSceneName));
    ASSERT_TRUE(gate);
    // The answer counts from 1 and the list of keys from 0, so an answer of 4 is the key at index
    // 3.
    const auto& key = gate->keys()[gate->gate().answer() - 1];
    key->localToContent(key->width() / 2, key->height() / 2, cx, cy);
    platform::input().touch(platform::TouchEvent::Phase::Began, cx, cy);
    platform::input().touch(platform::TouchEvent::Phase::Ended, cx, cy);
    runMs(1000);
    EXPECT_EQ(current(), "Scenes.settingScene") << "the right answer opens the settings";
    EXPECT_TRUE(platform::input().pressKey("back"));
    runMs(300);
    EXPECT_EQ(current(), LevelScene::kSceneName);
    // The fallback is true, so a missing flag fails: the settings must hand back an explicit
    // false.
    EXPECT_EQ(screen()->params().json().value("fromMenu", true), false)
        << "back from the settings, not the menu";
    EXPECT_EQ(screen()->params().json().value("appID", ""), kPack);
}

TEST_F(LevelSceneTest, ToastsShownOnTheLevelScreenGoWithIt) {
    auto layer = platform::newGroup(&platform::display().stage());
    toastMessagingService::reset();
    toastMessagingService::setLayer({layer.get(), 480, 320});
    // Made before the level screen opens, so it does not belong to that screen and must survive
    // its hiding.
    auto earlier = toastMessagingService::createMessage("from before");
    earlier->showDialogue();
    enter(false);
    auto own = toastMessagingService::createMessage("on the level screen");
    own->showDialogue();
    runMs(300);
    platform::sceneManager().gotoScene("Scenes.CarSelectScene");
    // Only 20 ms pass, so the toast being gone is due to the screen hiding and not to its time
    // running out.
    runMs(20);
    EXPECT_TRUE(own->gone()) << "removed at once when the screen hides";
    EXPECT_FALSE(earlier->gone()) << "another screen's toast runs its course";
    // The service was given a plain pointer to the layer, which dies with this function, so it has
    // to let go of it first.
    toastMessagingService::reset();
}

// The seconds of this session and the stored seconds are added up and must reach 300, and the
// session alone must be above 120. So 121 + 179 is enough and 200 + 99 is one short, while 120 +
// 500 fails on the session. After a no the stored value is -600, so it takes 900 more seconds to
// get back to 300.
TEST(RatingRule, OfferedAfterFiveMinutesOfPlayAndTwoInThisSessionOnlyWhereAllowed) {
    struct Case {
        const char* what;
        RatingFacts f;
        bool offered;
    };
    auto facts = [](std::int64_t s, std::int64_t played) {
        RatingFacts f;
        f.secondsSinceTimestamp = s;
        f.noRatingSecondsPlayed = played;
        f.market = "google";
        return f;
    };
    // These all start from 400 seconds in the session, which would be offered on its own. Each
    // then gets one change, so a refusal can be put down to that change.
    RatingFacts rated = facts(400, 0), apple = facts(400, 0), offline = facts(400, 0), menu = facts(400, 0),
                unset = facts(400, 0);
    rated.rateApp = true;
    apple.market = "apple";
    offline.offlineMode = true;
    menu.ratingPopup = "menuScene";
    unset.ratingPopup = "";
    const Case cases[] = {
        {"300 s played, 121 s in", facts(121, 179), true},
        {"just 120 s in this session", facts(120, 500), false},
        {"299 s played", facts(200, 99), false},
        {"after a no: 900 s more", facts(900, -600), true},
        {"after a no: 899 s", facts(899, -600), false},
        {"rated already", rated, false},
        {"apple market", apple, false},
        {"offline", offline, false},
        {"configured for the menu", menu, false},
        {"no place set counts as the menu", unset, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ratingPromptDue(c.f), c.offered) << c.what;
}

} // namespace game::test
