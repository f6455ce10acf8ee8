#include "Classes/Race/RaceSession.hpp"
#include "platform/core/Clock.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace game::race;

namespace {

// A car that rolls right by `speed` units a frame once driven and lands when told.
struct ScriptedCar : RaceCar {
    double px = 0, py = 0, rot = 0, speed = 3;
    bool ground = false, driverFixed = true, stopped = false;
    int jumps = 0;
    std::optional<Direction> lastMove; ///< none before the first move
    double x() const override { return px; }
    double y() const override { return py; }
    double rotation() const override { return rot; }
    // Velocity is per second while `speed` is per frame: 3 units a frame read as 180. A car moving
    // left reports 0, as does a stopped one.
    double vx() const override { return lastMove == Direction::Right ? speed * 60 : 0; }
    bool isCarOnGround() const override { return ground; }
    void move(Direction d) override {
        // Each call shifts the car by one step, so `px` also counts how often the session drove
        // it.
        lastMove = d;
        if (d == Direction::Right) px += speed;
        if (d == Direction::Left) px -= speed;
    }
    void jump() override { ++jumps; }
    void stop() override {
        stopped = true;
        // `None` after a stop differs from the empty optional, which means that no command has
        // arrived yet.
        lastMove = Direction::None;
    }
    void setDriverFixed(bool f) override { driverFixed = f; }
};

// Keeps the saved values in plain members, so a test can preset them before the race and read them
// back afterwards. A `best_` of 0 stands for a level without a stored time. `storeBest` overwrites
// without comparing, so deciding whether a time is worth storing is left to the caller.
struct Store : RaceStore {
    int gems_ = 100, raceCount_ = 4, maxLevel_ = 2, sessions_ = 3;
    double userId_ = 42, best_ = 0;
    int red_ = 1;
    int gems() const override { return gems_; }
    void setGems(int g) override { gems_ = g; }
    int raceCount() const override { return raceCount_; }
    void setRaceCount(int n) override { raceCount_ = n; }
    int maxLevel() const override { return maxLevel_; }
    void setMaxLevel(int n) override { maxLevel_ = n; }
    int sessions() const override { return sessions_; }
    double userId() const override { return userId_; }
    double bestTime() const override { return best_; }
    int redGemsTaken() const override { return red_; }
    void storeBest(double t) override { best_ = t; }
};

// What the race did around it, as the test reads it.
struct RecordingHooks : RaceHooks {
    // Hook calls in order of arrival, each as its name plus its argument. Toasts, the hand-over
    // and the two URLs go to their own fields and don't appear here.
    std::vector<std::string> calls;
    std::vector<int> toasts;
    std::optional<RaceResult> handed;
    // Each holds the last URL sent, and stays empty if none was.
    std::string stats, highscore;
    void toast(int id) override { toasts.push_back(id); }
    void handOver(const RaceResult& r) override { handed = r; }
    void sendStats(const std::string& u) override { stats = u; }
    void submitHighscore(const std::string& u) override { highscore = u; }
    void celebrate(int b) override { calls.push_back("celebrate " + std::to_string(b)); }
    void playCarSound() override { calls.push_back("carSound"); }
    void levelUp(int l) override { calls.push_back("levelUp " + std::to_string(l)); }
    void earnGems(int v) override { calls.push_back("earn " + std::to_string(v)); }
    void enablePause(bool on) override { calls.push_back(on ? "pause on" : "pause off"); }
    void save() override { calls.push_back("save"); }
};

// Holds what the session works on, plus short names for the hook fields. `hooks` must be declared
// before the references bound to it, and `race` stays last so that it is destroyed before the
// objects it was given.
struct Race : ::testing::Test {
    platform::Clock clock;
    Store store;
    ScriptedCar player, ai1, ai2;
    ControlState controls;
    RecordingHooks hooks;
    std::vector<std::string>& calls = hooks.calls;
    std::vector<int>& toasts = hooks.toasts;
    std::optional<RaceResult>& handed = hooks.handed;
    std::string &stats = hooks.stats, &highscore = hooks.highscore;
    std::unique_ptr<RaceSession> race;

    void SetUp() override {
        // Starts the clock away from zero, so a session that confused clock time with race time
        // would fail the timing checks.
        clock.advance(5000);
        player.px = 200;
        player.py = 300;
        ai1.carIndex = 3, ai1.driverIndex = 5, ai1.px = 50;
        ai2.carIndex = 4, ai2.driverIndex = 6, ai2.px = 20;
        RaceFacts f;
        f.appId = "se.quorvel.trundlewop";
        f.isBundled = true;
        f.levelId = 2;
        f.carIndex = 1;
        f.driverIndex = 1;
        f.carAsset = "icecream";
        f.driverAsset = "cat";
        f.theme = "grass";
        f.version = "3.0";
        f.statsURL = "http://stats.test/xp/stathandler.php?";
        f.packNumber = 1;
        f.restartCounter = 2;
        race = std::make_unique<RaceSession>(f, store, hooks, player, std::vector<RaceCar*>{&ai1, &ai2},
                                             controls);
        race->enter(clock.nowMs());
    }
    // Advances the clock before each session frame, so 60 calls amount to 1000 ms of race time.
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            clock.advanceFrame();
            race->frame(clock.nowMs());
        }
    }
    // Takes one frame itself: the session sees the ground contact there, starts race time at zero
    // and records the first sample.
    void land() {
        player.ground = true;
        frames(1);
    }
    // Matches the whole string, argument included: "earn 10" is not found in "earn 17". It tells
    // nothing about order or repetition.
    bool has(const std::string& c) const { return std::find(calls.begin(), calls.end(), c) != calls.end(); }
};

} // namespace

TEST_F(Race, TheLandingStartsTheClockAndThePauseButton) {
    frames(30);
    EXPECT_EQ(race->phase(), RaceSession::Phase::Waiting);
    EXPECT_FALSE(race->pause(clock.nowMs())) << "the pause button does nothing before the landing";
    EXPECT_NEAR(race->mapScale(), 0.4, 1e-12);
    land();
    EXPECT_EQ(race->phase(), RaceSession::Phase::Racing);
    EXPECT_FALSE(player.driverFixed);
    EXPECT_FALSE(ai1.driverFixed);
    EXPECT_TRUE(has("pause on"));
    EXPECT_EQ(race->recorder().samples().size(), 1u);
    controls.touch(Button::Right, ControlState::Phase::Began, 1);
    frames(60);
    EXPECT_NEAR(race->clock().myTime(), 1000, 1e-6);
    EXPECT_EQ(player.px, 200 + 60 * 3);
    EXPECT_EQ(ai1.lastMove, Direction::Right);
    // One sample from the landing frame plus one for each of the 60 driven frames.
    EXPECT_EQ(race->recorder().samples().size(), 61u);
}

TEST_F(Race, PauseAndResumeHoldTheClock) {
    land();
    frames(120);
    const double at = race->clock().myTime();
    ASSERT_TRUE(race->pause(clock.nowMs()));
    frames(600); // the overlay is open: nothing moves, nothing is recorded
    EXPECT_EQ(race->clock().myTime(), at);
    EXPECT_EQ(race->recorder().samples().size(), 121u);
    // The session gets the current time here, so the 600 paused frames drop out and the next frame
    // adds a single frame's length.
    race->resume(clock.nowMs());
    frames(1);
    EXPECT_NEAR(race->clock().myTime(), at + 1000.0 / 60, 1e-6);
}

TEST_F(Race, APlayerWhoNeverLandsCanStillQuit) {
    // The pause button comes on about ten seconds after entering even without a landing. 599 and
    // 601 frames lie on either side of frame 600, so rounding at the exact limit can't decide the
    // result.
    frames(599);
    EXPECT_FALSE(has("pause on"));
    frames(2);
    EXPECT_TRUE(has("pause on"));
    ASSERT_TRUE(race->pause(clock.nowMs()));
    race->quit();
    EXPECT_TRUE(has("save"));
    EXPECT_TRUE(player.stopped);
    EXPECT_FALSE(controls.enabled());
    EXPECT_FALSE(has("earn 100")) << "the gems held before the race were not earned in it";
}

TEST_F(Race, FinishReportsAndHandsOverWithTheOrder) {
    land();
    controls.touch(Button::Right, ControlState::Phase::Began, 1);
    frames(600);
    race->finishContact(ai1, false, clock.nowMs()); // an AI car at the other finish object
    // The session writes the finish time into the car; it is kept here to compare with the winning
    // order later.
    const double ai1Time = ai1.finishedTime;
    frames(60);
    store.gems_ += 7; // gems picked up on the way
    race->finishContact(player, true, clock.nowMs());
    race->finishContact(player, true, clock.nowMs()); // a wheel after the chassis: counted once
    EXPECT_EQ(race->playerEndPosition(), 2);
    EXPECT_TRUE(race->levelFinished());
    EXPECT_FALSE(controls.enabled());
    const double myTime = race->clock().myTime();
    // 600 frames before the AI car's finish and 60 after it make 660 frames, or 11000 ms.
    EXPECT_NEAR(myTime, 11000, 1e-6);
    EXPECT_EQ(store.best_, myTime);
    EXPECT_EQ(store.raceCount_, 5);
    EXPECT_EQ(store.maxLevel_, 3);
    EXPECT_TRUE(has("carSound")) << "a first completion plays the car's voice";
    EXPECT_FALSE(has("celebrate 10"));
    EXPECT_TRUE(has("levelUp 3"));
    EXPECT_TRUE(has("earn 17")) << "7 gems and 10 for second place";
    EXPECT_EQ(highscore,
              "http://stats.test/xp/stathandler.php?hs=1&id=42&p=1&l=2&c=icecream&dr=cat&t=11000&v=30");
    // The race count is the raised one, 5 rather than 4, and version "3.0" appears as 30. `ns` is
    // the 7 gems picked up, while `ts` adds the 10 for second place: 100 + 7 + 10 = 117.
    EXPECT_EQ(stats,
              "http://stats.test/xp/stathandler.php?v=30&id=42&s=3&r=5&p=1&l=2&c=icecream&dr=cat&t=11000"
              "&pos=2&ul=3&rs=2&ns=7&ts=117&nb=0&tb=1");

    frames(60);
    EXPECT_EQ(race->clock().myTime(), myTime) << "the clock stops at the finish";
    EXPECT_EQ(ai2.lastMove, Direction::Right) << "AI cars keep their last motor command";
    // Together with the 60 frames above this makes 180 since the finish, or 3000 ms. The result
    // follows within another 30 frames.
    frames(60 * 3 - 60);
    EXPECT_EQ(race->phase(), RaceSession::Phase::HandingOver);
    EXPECT_FALSE(handed);
    frames(30);
    ASSERT_TRUE(handed);
    EXPECT_EQ(race->phase(), RaceSession::Phase::Done);
    // Entries hold time, driver index and car index, sorted by time. The second AI car never
    // touched the finish, so it carries the not-finished time and comes last.
    std::vector<WinningEntry> want = {{ai1Time, 5, 3}, {myTime, 1, 1}, {kNotFinishedTime, 6, 4}};
    EXPECT_EQ(handed->winningOrder, want);
    // Built from the app id, the level number and the car asset given in the facts.
    EXPECT_EQ(handed->filepath, "ghostData/se.quorvel.trundlewop_lvl2_icecream_user.json");
    ASSERT_TRUE(handed->formattedData);
    GhostDecode g = decodeGhost(*handed->formattedData, 6);
    ASSERT_TRUE(g.file);
    EXPECT_EQ(g.file->time, myTime);
    EXPECT_EQ(g.file->map, 2);
    EXPECT_EQ(g.file->xy.size(), 1u + 660 + 180) << "samples go on for 3000 ms after the finish";
    nlohmann::json j = toJson(*handed);
    EXPECT_EQ(j["appId"], "se.quorvel.trundlewop");
    EXPECT_EQ(j["winningOrder"][2]["finishedTime"], 999999999);
}

TEST_F(Race, BeatingAStoredBestCelebratesAndCountsTheBonus) {
    // A stored time makes this a repeat completion, which 300 frames, or 5000 ms, clearly beat.
    store.best_ = 60000;
    land();
    controls.touch(Button::Right, ControlState::Phase::Began, 1);
    frames(300);
    race->finishContact(player, true, clock.nowMs());
    EXPECT_TRUE(has("celebrate 10"));
    EXPECT_FALSE(has("carSound"));
    EXPECT_FALSE(has("levelUp 3"));
    EXPECT_EQ(store.gems_, 110);
    // The 10 bonus gems are in the store already, so `ns` is 110 - 100 = 10, while `ts` lies 20
    // above the stored 110.
    EXPECT_NE(stats.find("&pos=1&rs=2&ns=10&ts=130&"), std::string::npos) << stats;
    EXPECT_EQ(stats.find("&ul="), std::string::npos);
}

TEST_F(Race, AnIdleRunIsUntrackedButStillABestTime) {
    land();
    frames(300); // no direction: the car stands
    EXPECT_EQ(toasts, std::vector<int>{151});
    frames(10);
    race->finishContact(player, true, clock.nowMs());
    EXPECT_GT(store.best_, 0);
    // 240 frames exceed the 210 that the hand-over needs after a finish.
    frames(60 * 4);
    ASSERT_TRUE(handed);
    EXPECT_FALSE(handed->formattedData) << "an untracked run leaves no ghost";
}

TEST_F(Race, RestartReportsNoStatisticsButTheGemsEarned) {
    land();
    frames(30);
    store.gems_ += 3;
    ASSERT_TRUE(race->pause(clock.nowMs()));
    race->restart();
    EXPECT_TRUE(has("earn 3"));
    EXPECT_EQ(stats, "");
    EXPECT_EQ(store.raceCount_, 4);
    EXPECT_FALSE(has("save")) << "restart leaves the gems for the next save";
    frames(5);
    // Further frames after a restart don't make the session pausable again.
    EXPECT_FALSE(race->pause(clock.nowMs()));
}
