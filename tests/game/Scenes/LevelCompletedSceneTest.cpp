// The results podium: where each place stands and what it earns, the reward kept even if the app is
// killed at once, the times of cars that never finished, the ghost file written (or not) on the way out,
// and which way out there is after the last level.
#include "Scenes/LevelCompletedScene.hpp"

#include "Configs/TranslationConfig.hpp"
#include "game/Classes/ScreenTestEnv.hpp"

#include <fstream>
#include <nlohmann/json.hpp>

namespace game::test {

namespace {
class Blank : public platform::Scene {};
using LCS = LevelCompletedScene;
// Relative to the documents folder. The same path goes into the scene's params and is used to look
// for the written file, so both sides must agree.
constexpr const char* kGhost = "ghostData/se.quorvel.trundlewop_lvl1_icecream_user.json";

// One car in the winning order. The place is not stored: it follows from the entry's position in
// the array, with the first entry as the winner.
nlohmann::json entry(double time, int driver, int car) {
    return {{"finishedTime", time}, {"driverIndex", driver}, {"carIndex", car}};
}
} // namespace

// From left to right the offsets -150, -50, 50 and 150 hold places 2, 1, 3 and 4, spaced 100
// apart. Place 0 stands for no place and earns nothing.
TEST(Podium, PlacesStandSecondFirstThirdFourthAndEarnTheirRewards) {
    EXPECT_EQ(LCS::slotOffset(1), -50);
    EXPECT_EQ(LCS::slotOffset(2), -150);
    EXPECT_EQ(LCS::slotOffset(3), 50);
    EXPECT_EQ(LCS::slotOffset(4), 150);
    EXPECT_EQ(LCS::rewardFor(1), 20);
    EXPECT_EQ(LCS::rewardFor(2), 10);
    EXPECT_EQ(LCS::rewardFor(3), 5);
    EXPECT_EQ(LCS::rewardFor(4), 3);
    EXPECT_EQ(LCS::rewardFor(0), 0);
    EXPECT_TRUE(LCS::darkText("ice"));
    EXPECT_FALSE(LCS::darkText("candy"));
}

TEST_F(GameTest, NextLevelFollowsTheLevelsIdsAndEndsWithThePack) {
    std::vector<LevelEntry> pack;
    for (int i = 1; i <= 8; ++i)
        pack.push_back({i, "random", false, "Scenes.CarSelectScene"});
    EXPECT_EQ(LCS::nextLevel(pack, 1), 2);
    EXPECT_EQ(LCS::nextLevel(pack, 7), 8);
    EXPECT_EQ(LCS::nextLevel(pack, 8), std::nullopt) << "the last level of the pack";
    // Id 3 sits at index 1 here, so code that mixed up ids and positions would give a different
    // answer from the expected 4.
    const std::vector<LevelEntry> gappy = {
        {1, "random", false, {}}, {3, "random", false, {}}, {4, "random", false, {}}};
    EXPECT_EQ(LCS::nextLevel(gappy, 3), 4) << "by id, not by position";
    // Level 2 is absent, and the search does not skip ahead to 3: the next level is the id plus
    // one or none.
    EXPECT_EQ(LCS::nextLevel(gappy, 1), std::nullopt);
    EXPECT_EQ(LCS::nextLevel(pack, 12), std::nullopt);
    EXPECT_TRUE(logged("Level 12 is not in the level list")) << "a missing entry is logged, not a crash";
}

class PodiumScreen : public ScreenTest {
  protected:
    void SetUp() override {
        ScreenTest::SetUp();
        ASSERT_TRUE(TranslationConfig::load());
        auto& sm = platform::sceneManager();
        sm.registerScene<LCS>(LCS::kSceneName);
        sm.registerScene<Blank>("Scenes.LevelScene");
        sm.registerScene<Blank>("Scenes.CarSelectScene");
        // The folder is made in advance, so a ghost file that is missing later means the screen
        // did not write it, not that there was nowhere to put it.
        std::filesystem::create_directories(documents() / "ghostData");
        // Matches a level that has a successor, so the next button can appear and lead to level 2.
        levelId = 1;
    }
    // Enters without running the clock, so a test can look at what the scene did on entry before
    // any timer fired. Leaving out the ghost drops formattedData altogether, which is how the
    // scene learns that no run was recorded.
    LCS* enter(nlohmann::json order, bool withGhost = true) {
        nlohmann::json r{{"appId", "se.quorvel.trundlewop"},
                         {"isBundled", true},
                         {"filepath", kGhost},
                         {"winningOrder", order},
                         {"theme", "grass"}};
        if (withGhost) r["formattedData"] = R"({"data":{"map":1},"xy":[[1,2,3]]})";
        platform::SceneOptions o;
        o.params = platform::SceneParams(r);
        platform::sceneManager().gotoScene(LCS::kSceneName, o);
        return dynamic_cast<LCS*>(platform::sceneManager().getScene(LCS::kSceneName));
    }
    // Gives a discarded value if the file is missing or broken, and calling value() on that
    // throws, so the test fails in that case too.
    nlohmann::json saved() {
        std::ifstream f(documents() / "data.json");
        return nlohmann::json::parse(f, nullptr, false);
    }
    void tap(const platform::DisplayObject& o) {
        auto b = o.contentBounds();
        const double x = (b.xMin + b.xMax) / 2, y = (b.yMin + b.yMax) / 2;
        platform::input().touch(platform::TouchEvent::Phase::Began, x, y);
        platform::input().touch(platform::TouchEvent::Phase::Ended, x, y);
    }
    std::string current() { return platform::sceneManager().getSceneName("current"); }
};

TEST_F(PodiumScreen, ThePlaceRewardIsPaidOnceAndSavedAtOnce) {
    gems = 7;
    driverIndex = 1;
    // The player drives as driver 1, which is the third entry here, so the place is 3.
    LCS* s = enter({entry(30000, 6, 2), entry(31000, 3, 4), entry(32000, 1, 1), entry(40000, 5, 3)});
    ASSERT_TRUE(s);
    EXPECT_EQ(s->playerPlace(), 3);
    // The 7 gems from before plus 5 for third place.
    EXPECT_EQ(gems, 12);
    EXPECT_EQ(saved().value("gems", -1), 12) << "in data.json before any timer ran";
    EXPECT_TRUE(platform::input().pressKey("back")) << "the podium swallows the back key";
    // Long enough for the timers of the podium to run, so a second payment would show in the
    // balance.
    runMs(3500);
    EXPECT_EQ(gems, 12) << "paid once";
    EXPECT_EQ(current(), LCS::kSceneName);
}

TEST_F(PodiumScreen, UnfinishedCarsGetTimesThatStillIncrease) {
    driverIndex = 1;
    LCS* s = enter({entry(30000, 1, 1), entry(31000, 3, 4), entry(LCS::kNotFinished, 2, 2),
                    entry(LCS::kNotFinished, 5, 3)});
    runMs(3500);
    const auto& t = s->shownTimes();
    ASSERT_EQ(t.size(), 4u);
    // Each made-up time is 1000 to 3500 above the one shown before it. After 31000 the third falls
    // between 32000 and 34500, and the fourth counts from that result, so the order of places is
    // kept.
    EXPECT_GE(t[2], t[1] + 1000);
    EXPECT_LE(t[2], t[1] + 3500);
    EXPECT_GE(t[3], t[2] + 1000);
    EXPECT_LE(t[3], t[2] + 3500);
}

TEST_F(PodiumScreen, EveryWayOutWritesTheGhostWhileTheOptionIsOn) {
    driverIndex = 1;
    autosaveGhost = true;
    LCS* s = enter({entry(30000, 1, 1), entry(31000, 3, 4)});
    // The buttons come with a panel that appears later, so a button asked for now is null. The
    // tests run 1100 ms before they tap one.
    EXPECT_FALSE(s->button("home")) << "no buttons before the panel";
    runMs(1100);
    ASSERT_TRUE(s->button("next"));
    tap(*s->button("next"));
    runMs(20);
    EXPECT_EQ(current(), "Scenes.CarSelectScene");
    // The next level is stored in the global and also passed on as the id param, and the two must
    // match.
    EXPECT_EQ(levelId, 2);
    EXPECT_EQ(platform::sceneManager().getScene("Scenes.CarSelectScene")->params().json().value("id", 0), 2);
    std::ifstream f(documents() / kGhost);
    std::string text((std::istreambuf_iterator<char>(f)), {});
    // The recorded text must arrive character for character as it was handed in. A missing file
    // would read as an empty string and fail here.
    EXPECT_EQ(text, R"({"data":{"map":1},"xy":[[1,2,3]]})");
}

TEST_F(PodiumScreen, UntickedOrWithoutARecordedRunNoGhostIsWritten) {
    driverIndex = 1;
    autosaveGhost = true;
    LCS* s = enter({entry(30000, 1, 1)});
    runMs(1100);
    ASSERT_TRUE(s->ghostBar());
    // Tapping the bar flips the option from on to off. It works at once, without waiting for the
    // way out.
    tap(*s->ghostBar());
    EXPECT_FALSE(autosaveGhost);
    EXPECT_EQ(saved().value("autosaveGhost", true), false) << "the option is saved at once";
    tap(*s->button("retry"));
    runMs(20);
    EXPECT_EQ(current(), "Scenes.CarSelectScene");
    EXPECT_FALSE(std::filesystem::exists(documents() / kGhost));

    // Switched on again because the tap above turned it off. Now the missing recorded run is the
    // only thing that can keep the file from being written.
    autosaveGhost = true;
    levelId = 8;
    s = enter({entry(30000, 1, 1)}, false);
    runMs(1100);
    EXPECT_FALSE(s->ghostBar()) << "no recorded run, no option";
    EXPECT_FALSE(s->button("next")) << "level 8 is the last";
    tap(*s->button("home"));
    runMs(20);
    EXPECT_EQ(current(), "Scenes.LevelScene");
    // The earlier check found no file after the first way out, so this one speaks for the home
    // button alone.
    EXPECT_FALSE(std::filesystem::exists(documents() / kGhost));
}

} // namespace game::test
