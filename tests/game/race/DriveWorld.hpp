#pragma once
// A level built into its own world, clock and timers with the game's own cars on it, as the race builds
// them, for the tests that drive real physics cars over real levels.
#include "Classes/Race/PlankMapRace.hpp"
#include "Classes/Race/PlatformTimers.hpp"
#include "Classes/Race/RaceContext.hpp"
#include "Classes/Race/RaceMap.hpp"
#include "Classes/car.hpp"
#include "Classes/com/fernhollow/plankmap.hpp"
#include "Classes/finish.hpp"
#include "Configs/CarConfig.hpp"
#include "game/Classes/GameTestEnv.hpp"
#include "platform/anim/Timer.hpp"
#include "platform/core/Clock.hpp"
#include "platform/particles/Particles.hpp"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace game::test {

struct DriveWorld {
    platform::Clock clock;
    platform::Timers timers{clock};
    game::race::PlatformTimers raceTimers{timers, clock};
    game::race::RaceContext race; // before the world: its bodies' handlers point into it
    platform::physics::World world{0, 30};
    plankmap::LevelMap level;
    std::vector<std::unique_ptr<car>> cars;

    DriveWorld() {
        clock.advance(5000); // flip contacts count from 300 ms after the start of the run
        platform::particles::library().clear();
        race.world = &world;
        race.timers = &raceTimers;
        // The finish line tells the race who crossed; here it marks the car.
        race.onFinishContact = [](game::race::RaceCar& c, finish::FinishObject&) { c.finished = true; };
    }
    /// Builds `file` as level `levelId` of pack `appId` with the race's map objects; false when it is
    /// not playable.
    bool load(const std::filesystem::path& file, const std::string& appId, int levelId) {
        level = plankmap::loadMapFile(file, "Resource", appId, levelId, &world);
        if (!level.playable) return false;
        level.map->race = &race;
        level.map->extend({"coin", "obstacles", "finish", "mockup", "ground", "terrain"});
        return true;
    }
    ~DriveWorld() {
        cars.clear();
        platform::particles::library().clear();
    }
    DriveWorld(const DriveWorld&) = delete;
    DriveWorld& operator=(const DriveWorld&) = delete;

    /// Where the level puts the player's car.
    std::shared_ptr<platform::DisplayObject> start() const { return level.map->findObject("Car Start"); }
    /// A car of the catalogue at (x, y) (`dummy` 0: the player's car); nothing when it cannot be built.
    car* add(int carIndex, int dummy, double x, double y) {
        CarParams p;
        p.carIndex = carIndex;
        p.driverIndex = 1;
        p.isDummy = dummy;
        p.group = level.map.get();
        p.groupIndex = static_cast<std::size_t>(level.map->findLayerChildIndex("Player").value_or(1) - 1);
        p.theme = level.theme;
        p.appId = "test";
        p.race = &race;
        auto c = car::create(p);
        if (!c) return nullptr;
        c->setPosition(x, y);
        cars.push_back(std::move(c));
        return cars.back().get();
    }
};

/// The catalogue loaded and the race's map objects installed, and taken out again after the test.
class DriveTest : public GameTest {
  protected:
    void SetUp() override {
        GameTest::SetUp();
        loadCarConfig();
        game::race::installPlankMap();
    }
    void TearDown() override {
        setTouchReader({});
        plankmap::setCarPartReader({});
        game::race::setMapLoader({});
        GameTest::TearDown();
    }
};

} // namespace game::test
