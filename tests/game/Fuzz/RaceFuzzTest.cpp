// Damaged outside input that reaches a race: a broken level through the real level loader, a broken
// ghost run, and car and driver numbers from the saved state or the command line that lie outside the
// catalogue. The race must build, or go back to the level screen, and never crash.
#include "Classes/Globals.hpp"
#include "Classes/Manager.hpp"
#include "Classes/Race/PlankMapRace.hpp"
#include "Classes/Race/RaceMap.hpp"
#include "Classes/car.hpp"
#include "Configs/CarConfig.hpp"
#include "Scenes/GameScene.hpp"
#include "Widgets/toastMessagingService.hpp"
#include "platform/Fuzz/Mutator.hpp"
#include "platform/anim/Timer.hpp"
#include "platform/anim/Transition.hpp"
#include "platform/core/App.hpp"
#include "platform/core/Clock.hpp"
#include "platform/core/EventQueue.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/Reset.hpp"
#include "platform/fs/Files.hpp"
#include "platform/input/Input.hpp"
#include "platform/particles/Particles.hpp"
#include "platform/scene/SceneManager.hpp"

#include <filesystem>
#include <gtest/gtest.h>

using namespace game;
using nlohmann::json;

namespace {

// Runs whole races on damaged input with the real scenes, level loader and timers, but with the
// log captured and a data folder of its own. A test sets the globals, files or loader it wants and
// calls `race`, which enters the game scene, steps the app and checks which scene it ended in.
// `race` then resets the services so that the next one starts fresh. `built` adds up over a test
// and shows that enough input got as far as a running race; `logged` searches the lines of the
// latest race.
struct RaceFuzz : ::testing::Test {
    std::shared_ptr<platform::Group> root = std::make_shared<platform::Group>();
    std::filesystem::path dir;
    std::vector<std::string> lines;
    int built = 0; ///< races that were running when `race` looked
    bool logged(std::string_view text) const {
        for (const auto& l : lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }

    void SetUp() override {
        platform::resetServices();
        resetGlobals();
        Manager::resetModule();
        // The process id keeps test processes that run side by side out of each other's files.
        dir = std::filesystem::temp_directory_path() / ("brummo_racefuzz_" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        platform::fs::setDataDir(dir);
        // This callback holds `this`, and the input and scene services below get raw pointers to
        // `root`. `TearDown` has to clear them all before the fixture is destroyed.
        LOGGER.setConsole([this](std::string_view l) { lines.emplace_back(l); });
        LOGGER.setLogLevel(LogLevel::Debug);
        platform::setLogSink([](platform::LogLevel, std::string_view, std::string_view) {});
        platform::input().setRoot(root.get());
        platform::sceneManager().setRoot(root.get());
        toastMessagingService::setLayer({root.get(), 480, 320});
        unlockedVehicles.assign(CarConfig.cars.size(), true);
        levelId = 1;
        registerRaceScenes();
        race::installPlankMap();
    }
    void TearDown() override {
        platform::resetServices();
        Manager::resetModule();
        // The damaged-level test leaves a loader that refers to its own local variables, which are
        // gone by now, so the standard one is installed again.
        race::installPlankMap();
        LOGGER.setConsole(nullptr);
        platform::setLogSink(nullptr);
        platform::input().setRoot(nullptr);
        platform::sceneManager().setRoot(nullptr);
        toastMessagingService::setLayer({});
        std::filesystem::remove_all(dir);
    }
    // Starts a race and runs it for a while; the scene stays the race or goes back to the levels.
    void race(int frames, const std::string& what) {
        // Makes `logged` answer for this race alone.
        lines.clear();
        platform::SceneOptions o;
        o.params = platform::SceneParams(
            json{{"appID", "se.quorvel.trundlewop"}, {"isBundled", true}, {"autodrive", true}});
        // A failed assertion here or in the loop leaves before the resets at the end, so callers
        // must stop on `HasFatalFailure()` and not start another race.
        ASSERT_NO_THROW(platform::sceneManager().gotoScene("Scenes.GameScene", o)) << what;
        for (int i = 0; i < frames; ++i)
            ASSERT_NO_THROW(platform::app().step()) << what << " frame " << i;
        const std::string scene = platform::sceneManager().getSceneName("current");
        // Counts a race whose session still exists after the last frame; one that went back to the
        // levels without a session adds nothing. It has to be read before the resets below.
        if (Manager::session()) ++built;
        EXPECT_TRUE(scene == "Scenes.GameScene" || scene == "Scenes.LevelScene" ||
                    scene == "Scenes.LevelCompletedScene")
            << what << ": " << scene;
        platform::resetServices();
        Manager::resetModule();
        // Registered again after the reset, as in `SetUp`, so that the next `gotoScene` finds the
        // scenes.
        registerRaceScenes();
    }
};

// A packaged level cut down to a few objects per layer, the start and the finish always kept.
json smallLevel() {
    auto text = platform::fs::readFile(platform::fs::resourceDir() / "Resource" / "se.quorvel.trundlewop" /
                                       "Levels" / "world1.json");
    json level = json::parse(text.value_or("{}"));
    for (auto& layer : level["layers"]) {
        if (!layer.contains("objects")) continue;
        json kept = json::array();
        const auto& objects = layer["objects"];
        // Every tenth object stays: of 25 these are 0, 10 and 20, plus the start and the finish
        // wherever they stand.
        for (std::size_t i = 0; i < objects.size(); ++i)
            if (i % 10 == 0 || objects[i].value("name", "") == "Car Start" ||
                objects[i].value("type", "") == "finish")
                kept.push_back(objects[i]);
        layer["objects"] = kept;
    }
    return level;
}

TEST_F(RaceFuzz, DamagedLevelsRaceOrLeadBack) {
    const std::vector<std::string> seeds = {smallLevel().dump()};
    // Taken before the replacement is set, because the replacement calls it; fetched afterwards it
    // would be the replacement itself.
    const race::MapLoader real = race::mapLoader();
    std::string damaged;
    // `damaged` is captured by reference, so assigning it changes what the next race loads. The
    // level json the game passes in is ignored.
    race::setMapLoader([&](const json&, const std::string& imageDir, const std::string& appId,
                           platform::physics::World& world) {
        // Text that does not parse goes on as a discarded value, so the real loader has to cope
        // with that too.
        return real(json::parse(damaged, nullptr, false), imageDir, appId, world);
    });
    damaged = seeds[0];
    race(30, "the undamaged seed");
    // A control: if the cut-down seed did not race by itself, the damaged rounds would show
    // nothing about the damage.
    ASSERT_EQ(built, 1) << "the cut-down level races";
    for (int round = 0; round < 60; ++round) {
        damaged = fuzz::mutateText(seeds, 141, round);
        race(90, "round " + std::to_string(round));
        if (HasFatalFailure()) return;
    }
    // The total includes the control race, so it can reach 61 at most.
    EXPECT_GT(built, 10) << "most damaged levels still race";
}

TEST_F(RaceFuzz, DamagedGhostRunsAreSkipped) {
    // The file has to lie where the race looks for a ghost; its name goes with level 1, which
    // `SetUp` selects. With another name no ghost would be read and the count below would stay 0.
    const auto ghost = platform::fs::baseDir(platform::fs::BaseDir::Documents) / "ghostData" /
                       "se.quorvel.trundlewop_lvl1_icecream_user.json";
    const std::vector<std::string> seeds = {
        R"({"data":{"car":1,"map":1,"rStart":0,"time":16666.6,"xStart":120.3,"yStart":300.9},)"
        R"("xy":[[120.3,300.9,-0.1],[121,301.5,0],[123.4,302,2.2],[125,303,1e6]]})"};
    int ghostsLoaded = 0;
    for (int round = 0; round < 40; ++round) {
        std::filesystem::create_directories(ghost.parent_path());
        ASSERT_TRUE(platform::fs::writeFileAtomic(ghost, fuzz::mutateText(seeds, 151, round)));
        carIndex = 1;
        race(30, "round " + std::to_string(round));
        if (HasFatalFailure()) return;
        ghostsLoaded += logged("Loaded ghost ghostData/") ? 1 : 0;
    }
    // Without one readable run, the test would cover nothing beyond the refusal of broken files.
    EXPECT_GT(ghostsLoaded, 0) << "some damaged runs still read";
    // Of 40 races more than 30 must be running at the end: a broken ghost costs the ghost, not the
    // race.
    EXPECT_GT(built, 30);
}

TEST_F(RaceFuzz, CarAndDriverNumbersOutsideTheCatalogue) {
    // Values below, above and far outside the catalogue, with both ends of int. The lowest is
    // written as a subtraction because 2147483648 does not fit an int before the minus sign is
    // applied.
    for (int n : {0, -1, 7, 99, 2147483647, -2147483647 - 1}) {
        carIndex = n;
        driverIndex = 1;
        race(30, "carIndex " + std::to_string(n));
        if (HasFatalFailure()) return;
        // The car goes back to 1 while the driver varies, so a failure points to one of the two
        // numbers.
        carIndex = 1;
        driverIndex = n;
        race(30, "driverIndex " + std::to_string(n));
        if (HasFatalFailure()) return;
    }
}

} // namespace
