// The race scene end to end on a small test track: set-up, landing, autodrive to the finish line,
// the hand-over to the results screen, the saved best time and the ghost of the next run.
#include "Classes/Globals.hpp"
#include "Classes/Manager.hpp"
#include "Classes/Race/PlankMapRace.hpp"
#include "Classes/Race/RaceMap.hpp"
#include "Classes/Translation.hpp"
#include "Classes/car.hpp"
#include "Classes/finish.hpp"
#include "Classes/ghostCar.hpp"
#include "Configs/CarConfig.hpp"
#include "Configs/EngineConfig.hpp"
#include "Scenes/GameScene.hpp"
#include "Widgets/toastMessagingService.hpp"
#include "game/Classes/GameTestEnv.hpp"
#include "platform/anim/Timer.hpp"
#include "platform/anim/Transition.hpp"
#include "platform/audio/RecordingAudio.hpp"
#include "platform/core/App.hpp"
#include "platform/core/Clock.hpp"
#include "platform/core/EventQueue.hpp"
#include "platform/core/Reset.hpp"
#include "platform/display/Display.hpp"
#include "platform/display/Shapes.hpp"
#include "platform/display/Text.hpp"
#include "platform/fs/Files.hpp"
#include "platform/input/Input.hpp"
#include "platform/particles/Particles.hpp"
#include "platform/scene/SceneManager.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

using namespace game;
namespace ph = platform::physics;
using nlohmann::json;

namespace {

// An empty tag: the touch reader set in SetUp recognises the ground by the presence of this record
// on a body.
struct GroundRecord : ph::BodyUserData {};

// A flat track: ground from x -2000 to 8000 at y 500, the start at x 300, the line at x 1500.
class TestTrack : public race::RaceMap {
  public:
    // Builds the display tree and the static ground body by hand. The layer names set here are
    // what findLayerChildIndex searches for, and both markers sit in the Ground layer.
    TestTrack(ph::World& world, double finishX) : world_(world) {
        group_ = platform::newGroup();
        auto ground = platform::newGroup(group_.get());
        ground->name = "Ground";
        player_ = platform::newGroup(group_.get());
        player_->name = "Player";
        start_ = std::make_shared<platform::DisplayObject>();
        start_->name = "Car Start";
        start_->x = 300;
        start_->y = 420;
        ground->insert(start_);
        finish_ = std::make_shared<platform::DisplayObject>();
        finish_->name = "finish";
        finish_->x = finishX;
        finish_->y = 400;
        finish_->setWidth(20);
        finish_->setHeight(400);
        ground->insert(finish_);
        ph::BodyDef def;
        def.type = ph::BodyType::Static;
        def.x = 3000;
        def.y = 520;
        ph::FixtureDef f;
        // The box is centred at (3000, 520), so its half width of 5000 reaches from -2000 to 8000
        // and its half height of 20 puts the surface at y 500.
        f.shape = ph::Shape::box(10000, 40);
        f.friction = 1;
        def.fixtures.push_back(f);
        // The tag has to be in the definition before createBody, because the body is made from it.
        def.userData = std::make_shared<GroundRecord>();
        world_.createBody(def);
    }
    std::shared_ptr<platform::Group> group() const override { return group_; }
    std::string theme() const override { return "grass"; }
    // Equal minimum and maximum describe a level without any height span.
    double groundMinY() const override { return 500; }
    double groundMaxY() const override { return 500; }
    std::shared_ptr<platform::DisplayObject> findObject(const std::string& name) const override {
        if (name == "Car Start") return start_;
        if (name == "finish") return finish_;
        return nullptr;
    }
    // Searches afresh on each call, because anything inserted into the group shifts the layers
    // behind it.
    std::optional<std::size_t> findLayerChildIndex(const std::string& layer) const override {
        for (std::size_t i = 0; i < group_->numChildren(); ++i)
            if (group_->child(i)->name == layer) return i;
        return std::nullopt;
    }
    // Turns the finish marker into a working finish line for this race; other type names are
    // passed over without an error.
    void extend(const std::vector<std::string>& types, race::RaceContext& race) override {
        for (const auto& t : types)
            if (t == "finish") finish::create(finish_, race);
    }

  private:
    // A reference, not a copy: the world has to outlive the track.
    ph::World& world_;
    std::shared_ptr<platform::Group> group_, player_;
    std::shared_ptr<platform::DisplayObject> start_, finish_;
};

// Runs the race scenes on the platform services with a private data folder and a log kept in
// lines. The map loader reads finishX and loaderFails at the moment a race is built, so a test may
// change them between races. realLevels is read in SetUp and must be set before that.
struct RaceScene : ::testing::Test {
    std::shared_ptr<platform::Group> root = std::make_shared<platform::Group>();
    std::filesystem::path dir;
    std::vector<std::string> lines;
    double finishX = 1500;
    bool loaderFails = false;
    bool realLevels = false; ///< race on the packaged levels through the level-map loader

    void SetUp() override {
        // The services, the globals and the Manager outlive a single test, so each test starts by
        // clearing what the last one left.
        platform::resetServices();
        resetGlobals();
        Manager::resetModule();
        // Named by test and process, so that suites running side by side never share a folder.
        dir = std::filesystem::temp_directory_path() /
              ("brummo_race_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
               "_" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        platform::fs::setDataDir(dir);
        LOGGER.setConsole([this](std::string_view l) { lines.emplace_back(l); });
        LOGGER.setLogLevel(LogLevel::Debug);
        // Input, scenes and toasts all get the plain pointer of the same root, which TearDown
        // takes away again before the fixture is destroyed.
        platform::input().setRoot(root.get());
        platform::sceneManager().setRoot(root.get());
        toastMessagingService::setLayer({root.get(), 480, 320});
        // Old entries are cleared first, as resize leaves existing ones alone. Four unlocked cars
        // leave three opponents, which is why the tests expect four places in the results.
        std::fill(unlockedVehicles.begin(), unlockedVehicles.end(), false);
        unlockedVehicles.resize(CarConfig.cars.size());
        for (int i = 0; i < 4; ++i)
            unlockedVehicles[static_cast<std::size_t>(i)] = true;
        levelId = 1;
        // The scenes are entered by name, so they must be registered before a test calls
        // gotoScene.
        registerRaceScenes();
        // What follows replaces the game's own touch reader and map loader, which the packaged
        // levels need.
        if (realLevels) return;
        setTouchReader([](const ph::Body& b) {
            race::Touched t;
            t.isGround = b.userData<GroundRecord>() != nullptr;
            return t;
        });
        race::setMapLoader([this](const json&, const std::string&, const std::string&, ph::World& w) {
            race::MapLoad load;
            // A failed load is reported through the error text, with the map left empty.
            if (loaderFails)
                load.error = "broken level";
            else
                load.map = std::make_unique<TestTrack>(w, finishX);
            return load;
        });
    }
    void TearDown() override {
        platform::resetServices();
        Manager::resetModule();
        // A service may refer to variables of a test that has ended. Clearing them here also
        // covers a test that stopped early at a failed assertion.
        Manager::setServices({});
        race::installPlankMap(); // the readers and loader the game runs with
        // The callback holds a pointer to this fixture, so it must be gone before the fixture is.
        LOGGER.setConsole(nullptr);
        platform::input().setRoot(nullptr);
        platform::sceneManager().setRoot(nullptr);
        toastMessagingService::setLayer({});
        std::filesystem::remove_all(dir);
    }
    // Both phases arrive at the same point with no frame in between. The finger number keeps one
    // tap apart from another.
    static void tap(double x, double y, int finger) {
        platform::input().touch(platform::TouchEvent::Phase::Began, x, y, finger);
        platform::input().touch(platform::TouchEvent::Phase::Ended, x, y, finger);
    }
    /// The pause button in the top-left corner.
    static void tapPause() { tap(36.4, 36.4, 1); }
    /// The overlay's right-hand button, resume.
    static void tapResume(int finger) {
        tap(platform::display().contentWidth() / 2 + 100, platform::display().contentHeight() / 2, finger);
    }
    // Asks for the race scene; the frames that build and run it are left to the caller. Without
    // autodrive the car drops onto the track and stands at the start.
    void startRace(bool autodrive = true) {
        platform::SceneOptions o;
        o.params = platform::SceneParams(
            json{{"appID", "se.quorvel.trundlewop"}, {"isBundled", true}, {"autodrive", autodrive}});
        ASSERT_TRUE(platform::sceneManager().gotoScene("Scenes.GameScene", o));
    }
    std::string scene() const { return platform::sceneManager().getSceneName("current"); }
    // Steps first and checks afterwards, so even a scene that is already current costs one frame.
    // Returns false once maxFrames steps have gone by.
    bool runUntil(const std::string& name, int maxFrames) {
        for (int i = 0; i < maxFrames; ++i) {
            platform::app().step();
            if (scene() == name) return true;
        }
        return false;
    }
    // Looks for the text anywhere in any line kept since the list was last cleared.
    bool logged(const std::string& text) const {
        for (const auto& l : lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
};

} // namespace

TEST_F(RaceScene, AutodriveFinishesStoresTheBestTimeAndHandsOver) {
    startRace();
    platform::app().runFrames(2);
    ASSERT_EQ(scene(), "Scenes.GameScene");
    ASSERT_TRUE(Manager::session());
    // The limit is 1800 frames, thirty seconds of race at 60 frames a second; the loop ends as
    // soon as the scene changes.
    ASSERT_TRUE(runUntil("Scenes.LevelCompletedScene", 60 * 30)) << "the race reaches the results screen";
    platform::app().runFrames(40); // past the fade, while input is held
    EXPECT_TRUE(platform::input().pressKey("back")) << "the results swallow the back key";
    const LevelProgress& rec = carLevelProgress["se.quorvel.trundlewop"]["1"];
    EXPECT_GT(rec.time, 0);
    EXPECT_EQ(rec.car, "icecream");
    EXPECT_EQ(maxLevel, 1);
    EXPECT_EQ(raceCount, 1);
    auto saved =
        platform::fs::readFile(platform::fs::baseDir(platform::fs::BaseDir::Documents) / "data.json");
    ASSERT_TRUE(saved);
    EXPECT_NE(saved->find("se.quorvel.trundlewop"), std::string::npos);

    platform::Scene* done = platform::sceneManager().getScene("Scenes.LevelCompletedScene");
    ASSERT_TRUE(done);
    // This refers to data inside the results scene, so it must be read before startRace leaves
    // that scene.
    const json& result = done->params().json();
    EXPECT_EQ(result["filepath"], "ghostData/se.quorvel.trundlewop_lvl1_icecream_user.json");
    ASSERT_TRUE(result.contains("formattedData"));
    // The player and the three opponents that four unlocked cars allow.
    ASSERT_EQ(result["winningOrder"].size(), 4u);
    EXPECT_TRUE(logged("RaceResult winningOrder=["));

    // The results screen would write the ghost; the next race runs against it.
    const auto ghostPath =
        platform::fs::baseDir(platform::fs::BaseDir::Documents) / result["filepath"].get<std::string>();
    ASSERT_TRUE(platform::fs::writeFileAtomic(ghostPath, result["formattedData"].get<std::string>()));
    platform::app().runFrames(60); // the fade into the results screen ends
    startRace();
    platform::app().runFrames(2);
    ASSERT_EQ(scene(), "Scenes.GameScene");
    // The second race finds the file under the name that the first one handed over, which ties the
    // two path rules together.
    ASSERT_TRUE(Manager::ghost());
    EXPECT_TRUE(Manager::ghost()->shown());
    EXPECT_TRUE(logged("Loaded ghost ghostData/se.quorvel.trundlewop_lvl1_icecream_user.json"));
}

TEST_F(RaceScene, ARaceThatCannotBeBuiltLeadsBackToTheLevelScreen) {
    const json good = {{"appID", "se.quorvel.trundlewop"}, {"isBundled", true}};
    struct Case {
        const char* what;
        json params;
        bool loaderFails;
        const char* line;
    } cases[] = {
        {"a broken level", good, true, "mapData error:"},
        {"a pack id that is not a text", {{"appID", 5}, {"isBundled", true}}, false, "Cannot race pack"},
        {"a pack id that leaves the folder",
         {{"appID", "../x"}, {"isBundled", true}},
         false,
         "Cannot race pack"},
        {"a flag that is not a boolean",
         {{"appID", "se.quorvel.trundlewop"}, {"isBundled", "yes"}},
         false,
         "mapData error:"},
        {"params that are not a table", json::array({1, 2}), false, "Cannot race pack"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this, a line logged by an earlier case could satisfy the check of this one.
        lines.clear();
        loaderFails = c.loaderFails;
        platform::SceneOptions o;
        o.params = platform::SceneParams(c.params);
        // The scene change itself succeeds even for bad params; the failure shows while the race
        // is being built and leads on to the level screen.
        ASSERT_TRUE(platform::sceneManager().gotoScene("Scenes.GameScene", o));
        ASSERT_TRUE(runUntil("Scenes.LevelScene", 30));
        EXPECT_TRUE(logged(c.line));
        // Bad input must be turned down by the race's own checks and not end up as an unhandled
        // error.
        EXPECT_FALSE(logged("Unhandled error"));
        platform::app().runFrames(5);
    }
}

TEST_F(RaceScene, PauseHoldsTheClockAndQuitSavesAndLeaves) {
    startRace(false);
    // Two seconds are enough for the car to land, which the pause test needs: before the landing
    // the clock stands at 0 anyway.
    platform::app().runFrames(120);
    auto* s = Manager::session();
    ASSERT_TRUE(s);
    ASSERT_TRUE(s->clock().landed());
    // The pause button sits in the top-left corner.
    tapPause();
    platform::app().runFrames(2);
    ASSERT_EQ(platform::sceneManager().getSceneName("overlay"), "Scenes.MenuOverlay");
    const double at = s->clock().myTime();
    platform::app().runFrames(300);
    // Exact equality is right here, since a paused race adds nothing to its time, not even a
    // rounding error.
    EXPECT_EQ(s->clock().myTime(), at);
    EXPECT_TRUE(platform::input().pressKey("back")) << "the back key is swallowed";
    EXPECT_EQ(scene(), "Scenes.GameScene");
    // Calls the handler directly instead of tapping the overlay's button.
    Manager::onPauseClose("quit");
    ASSERT_TRUE(runUntil("Scenes.LevelScene", 30));
    // The folder was emptied in SetUp, so the file must have been written during this test.
    EXPECT_TRUE(platform::fs::exists(platform::fs::baseDir(platform::fs::BaseDir::Documents) / "data.json"));
    EXPECT_TRUE(platform::input().pressKey("back")) << "the level screen's back key does not leave the app";
}

TEST_F(RaceScene, RestartFromThePauseMenuBuildsANewRace) {
    startRace(false);
    platform::app().runFrames(120);
    race::RaceSession* first = Manager::session();
    ASSERT_TRUE(first && first->clock().landed());
    tapPause();
    platform::app().runFrames(2);
    ASSERT_EQ(platform::sceneManager().getSceneName("overlay"), "Scenes.MenuOverlay");
    const double cx = platform::display().contentWidth() / 2, cy = platform::display().contentHeight() / 2;
    // A touch that began beside the buttons and ends on one does nothing.
    platform::input().touch(platform::TouchEvent::Phase::Began, cx + 50, cy + 55, 2);
    // The release lands on the middle button, the one that restarts when tapped properly below.
    platform::input().touch(platform::TouchEvent::Phase::Ended, cx, cy, 2);
    platform::app().runFrames(2);
    ASSERT_EQ(platform::sceneManager().getSceneName("overlay"), "Scenes.MenuOverlay");
    tap(cx, cy, 3);
    // The restart goes through another scene first, so one frame would not be enough.
    platform::app().runFrames(3); // through the relay, which enters the race again at once
    EXPECT_EQ(Manager::restartCounter(), 1);
    ASSERT_TRUE(Manager::session());
    // The clock is compared instead of the pointers, because a new session may be given the
    // address of the old one.
    EXPECT_LT(Manager::session()->clock().myTime(), 100) << "a new race, not the paused one";
    EXPECT_EQ(platform::sceneManager().getSceneName("overlay"), "");
}

TEST_F(RaceScene, TheBackdropDoesNotJumpWhenTheRaceTakesItOn) {
    startRace(false);
    platform::app().runFrames(1);
    platform::Scene* game = platform::sceneManager().getScene("Scenes.GameScene");
    ASSERT_TRUE(game);
    // The first child is drawn first and so lies at the back. The cast also fails if something
    // else has taken that place.
    auto* backdrop = dynamic_cast<platform::RectObject*>(game->view().child(0));
    ASSERT_TRUE(backdrop) << "the backdrop is behind everything";
    // The value after a single frame is the one set up with the scene, before the landed race has
    // had time to move it.
    const double before = backdrop->fill.x;
    platform::app().runFrames(60); // landed, standing at the start
    ASSERT_TRUE(Manager::session()->clock().landed());
    EXPECT_NEAR(backdrop->fill.x, before, 0.01);
    // Rules out a test that passes because both readings are zero.
    EXPECT_LT(before, -0.25) << "offset by the start position, as the frame work counts it";
}

TEST_F(RaceScene, TheNewBestBannerIsWiderThanItsTextAndItsRowOfGems) {
    // A stored time is needed because a first completion shows no banner, and this one is so large
    // that any finish within the frames below beats it.
    carLevelProgress["se.quorvel.trundlewop"]["1"].time = 9999999; // a best this run beats
    startRace();
    ASSERT_TRUE(runUntil("Scenes.GameScene", 2));
    const platform::Group* banner = nullptr;
    for (int i = 0; i < 60 * 30 && !banner; ++i) {
        // The tree is searched after each step because the banner appears at a moment not known
        // beforehand. The loop stops at once when it is found, so no later frame can remove the
        // object behind the pointer.
        platform::app().step();
        // A std::function lets the lambda call itself for nested groups. The banner is the group
        // that directly holds the text with this string.
        std::function<void(const platform::Group&)> find = [&](const platform::Group& g) {
            for (const auto& c : g.children()) {
                auto* t = dynamic_cast<const platform::TextObject*>(c.get());
                if (t && t->text() == Translation::getString(149)) banner = &g;
                if (auto* sub = dynamic_cast<const platform::Group*>(c.get())) find(*sub);
            }
        };
        find(*root);
    }
    ASSERT_TRUE(banner) << "a beaten best time is celebrated";
    const auto* rect = dynamic_cast<const platform::RoundedRectObject*>(banner->child(0));
    ASSERT_TRUE(rect);
    // Both edges start at the banner's centre and move outwards. Each child is taken as centred on
    // its x, so it reaches half its width to either side.
    double left = 0, right = 0;
    int gemsShown = 0;
    for (const auto& c : banner->children()) {
        if (c.get() == rect) continue;
        left = std::min(left, c->x - c->width() / 2);
        right = std::max(right, c->x + c->width() / 2);
        // Whatever is neither the background nor a text counts as a gem; ten of them match the
        // bonus for a beaten time.
        gemsShown += dynamic_cast<const platform::TextObject*>(c.get()) ? 0 : 1;
    }
    EXPECT_EQ(gemsShown, 10);
    // The background is centred, so half its width has to cover the side that reaches further,
    // plus 4 units.
    EXPECT_GE(rect->width() / 2, std::max(-left, right) + 4) << "everything inside, with a margin";
}

// The packaged first level through the level-map loader and the real map objects.
struct PackagedLevel : RaceScene {
    // Set in the constructor because SetUp runs before the test body, where it would be too late.
    PackagedLevel() { realLevels = true; }
};

TEST_F(PackagedLevel, ThePlayersCarIsDrawnInFrontOfTheComputerCars) {
    startRace();
    platform::app().runFrames(2);
    ASSERT_TRUE(Manager::playerCar());
    const platform::DisplayObject* playerChassis = Manager::playerCar()->chassis.get();
    // The cars share one parent group, and later children are drawn over earlier ones, so the
    // order of the children is the order of drawing.
    const platform::Group* map = playerChassis->parent();
    ASSERT_TRUE(map);
    int chassisSeen = 0;
    bool playerLast = false;
    for (const auto& o : map->children())
        if (o->name == "chassis") {
            ++chassisSeen;
            // Overwritten at each chassis, so it ends up true only if the last one found is the
            // player's.
            playerLast = o.get() == playerChassis;
        }
    EXPECT_EQ(chassisSeen, 4) << "three computer cars and the player's";
    EXPECT_TRUE(playerLast) << "the player's car lies in front of every computer car";
}

TEST_F(PackagedLevel, AutodriveRacesTheFirstLevelWithThreeAiCars) {
    startRace();
    platform::app().runFrames(2);
    ASSERT_TRUE(Manager::session()) << "the level builds";
    ASSERT_TRUE(runUntil("Scenes.LevelCompletedScene", 60 * 90));
    const LevelProgress& rec = carLevelProgress["se.quorvel.trundlewop"]["1"];
    EXPECT_GT(rec.time, 10000);
    // The upper bound is also the limit past which RaceClock stops tracking a run.
    EXPECT_LT(rec.time, 60000);
    EXPECT_GT(gems, 0) << "gems picked up on the way";
    const json& result = platform::sceneManager().getScene("Scenes.LevelCompletedScene")->params().json();
    EXPECT_EQ(result["winningOrder"].size(), 4u);
    EXPECT_EQ(result["theme"], "grass");
    EXPECT_TRUE(result.contains("formattedData"));
}

TEST_F(RaceScene, EngineLoopFollowsTheSpeedAndPausesWithTheOverlay) {
    // Has to be in place before the race starts, or the start of the engine loop on channel 5
    // would go unrecorded.
    game::test::RecordingAudioScope audio;
    startRace();
    platform::app().runFrames(2);
    EXPECT_EQ(audio->playingPath(5), "Resource/Sounds/engine_voice_high.wav");
    EXPECT_FLOAT_EQ(audio->pitch(5), 0) << "silent until the first race frame";
    platform::app().runFrames(120); // landed and driving right
    EXPECT_GT(audio->pitch(5), 1);
    tapPause();
    platform::app().runFrames(2);
    EXPECT_TRUE(audio->isPaused(5));
    const double at = Manager::session()->clock().myTime();
    // These frames must not show up in the clock reading checked below.
    platform::app().runFrames(200);
    tapResume(2);
    platform::app().runFrames(1);
    EXPECT_FALSE(audio->isPaused(5));
    EXPECT_EQ(platform::sceneManager().getSceneName("overlay"), "");
    // The single frame after the tap already counts, so the reading is one sixtieth of a second
    // further on.
    EXPECT_NEAR(Manager::session()->clock().myTime(), at + 1000.0 / 60, 1e-6) << "on from where it stood";
    Manager::onPauseClose("quit");
    // No frame runs between the call and this check: quitting has to stop the loop at once, not
    // when the scene goes.
    EXPECT_EQ(audio->playingPath(5), "") << "the drive ends with the engine loop";
    // Lets the change of scene go on before TearDown takes the services away.
    platform::app().runFrames(5);
}

TEST_F(RaceScene, TheEngineStaysQuietBehindTheOverlayWhenTheAppComesBack) {
    game::test::RecordingAudioScope audio;
    // As start-up does: every channel comes back with the app.
    auto resumeAll = platform::app().addSystemListener([](const platform::SystemEvent& e) {
        // Channel 0 addresses all channels, so this would wake the engine behind the overlay too.
        // The race has to keep channel 5 paused in spite of it.
        if (e.type == platform::SystemEvent::Type::ApplicationResume) platform::audio().resume(0);
    });
    startRace();
    platform::app().runFrames(122);
    tapPause();
    platform::app().runFrames(2);
    ASSERT_EQ(platform::sceneManager().getSceneName("overlay"), "Scenes.MenuOverlay");
    // Suspend and resume follow each other without a frame, so the engine must already be quiet
    // when resume returns.
    platform::app().suspend();
    platform::app().resume();
    EXPECT_TRUE(audio->isPaused(5)) << "the race is still paused";
    tapResume(2);
    platform::app().runFrames(1);
    EXPECT_FALSE(audio->isPaused(5));
    // The same round trip without an overlay shows that the pause is not carried over once the
    // player has resumed.
    platform::app().suspend();
    platform::app().resume();
    EXPECT_FALSE(audio->isPaused(5)) << "once resumed, the app's return leaves the engine on";
    resumeAll.remove();
    Manager::onPauseClose("quit");
    platform::app().runFrames(5);
}

TEST_F(RaceScene, FinishedRacesReportTheRestartsSinceTheLastQuit) {
    // A user id is needed, since planStats makes no report without one.
    db_idV2 = 42;
    std::vector<std::string> sent, submitted;
    Manager::Services services;
    // Fixes the pack number at 1, which is the p=1 in the expected query.
    services.packNumber = [](const std::string&) { return std::optional<int>(1); };
    // The addresses are collected in a list here instead of being requested.
    services.sendStats = [&](const std::string& url) { sent.push_back(url); };
    services.submitData = [&](const std::string& url) { submitted.push_back(url); };
    Manager::setServices(services);
    // Ninety frames let the race get going before it is restarted through the handler, and three
    // more carry it through the relay into the new race.
    auto restart = [&] {
        platform::app().runFrames(90);
        Manager::onPauseClose("restart");
        platform::app().runFrames(3);
    };
    startRace();
    restart();
    restart();
    ASSERT_TRUE(runUntil("Scenes.LevelCompletedScene", 60 * 30));
    // One report for three races: the two that were restarted sent nothing.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(sent[0].find("&rs=2&"), std::string::npos) << sent[0];
    EXPECT_NE(sent[0].find("&pos="), std::string::npos);
    ASSERT_EQ(submitted.size(), 1u) << "a first time is a new best";
    // A position of 0 means that the address starts with this text. It ends at t= because the time
    // of the run is not fixed.
    EXPECT_EQ(submitted[0].find(EngineConfig.statsURL + "hs=1&id=42&p=1&l=1&c=icecream&dr=cat&t="), 0u)
        << submitted[0];

    platform::app().runFrames(60);
    startRace();
    platform::app().runFrames(90);
    // Quitting sets the count of restarts back, so the next finished race reports rs=0. The
    // abandoned race itself adds no report.
    Manager::onPauseClose("quit");
    platform::app().runFrames(3);
    startRace();
    ASSERT_TRUE(runUntil("Scenes.LevelCompletedScene", 60 * 30));
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_NE(sent[1].find("&rs=0&"), std::string::npos) << sent[1];
    // The services refer to the two lists above, so they are dropped before those go out of scope.
    Manager::setServices({});
}
