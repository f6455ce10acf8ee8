// Every level of both bundled packs driven with every car the way a child drives: the pedal held from
// start to finish, or let go and pressed again with a jump now and then, while three computer cars
// follow the level's sensors. The real map objects, the real physics cars, the angles read each frame:
// no car lies upside down or stands on its end for more than 4 s, and every car reaches the line.
#include "Classes/Globals.hpp"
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
#include "platform/anim/Transition.hpp"
#include "platform/core/Clock.hpp"
#include "platform/fs/Files.hpp"
#include "platform/particles/Particles.hpp"

#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace ph = platform::physics;
using game::car;
using game::race::Direction;

constexpr double kFrameMs = platform::Clock::kFrameMs;
constexpr double kTipped = 50;      // beyond this either way a car is upside down or on an end
constexpr double kLongestMs = 4000; // what a child may wait for a tipped car
constexpr double kLimitMs = 150000; // a race no car may take longer than

enum class Child { HoldsTheGas, StopsAndStarts };

struct Level {
    const char* pack;
    int id;
};
void PrintTo(const Level& l, std::ostream* os) {
    *os << l.pack << " level " << l.id;
}

// One race: the player's car and three computer cars of other kinds, a world, a clock and timers.
struct Race {
    platform::Clock clock;
    platform::Timers timers{clock};
    game::race::PlatformTimers raceTimers{timers, clock};
    game::race::RaceContext race; // before the world: its bodies' handlers point into it
    ph::World world{0, 30};
    plankmap::LevelMap level;
    std::vector<std::unique_ptr<car>> cars; // the computer cars first, the player's car last

    Race(const Level& l, int playerCar) {
        clock.advance(5000);
        platform::particles::library().clear();
        race.world = &world;
        race.timers = &raceTimers;
        race.onFinishContact = [](game::race::RaceCar& c, game::finish::FinishObject&) { c.finished = true; };
        game::levelId = l.id;
        const auto file = platform::fs::resourceDir() / "Resource" / l.pack / "Levels" /
                          ("world" + std::to_string(l.id) + ".json");
        level = plankmap::loadMapFile(file, "Resource", l.pack, l.id, &world);
        if (!level.playable) return;
        level.map->race = &race;
        level.map->extend({"coin", "obstacles", "finish", "mockup", "ground", "terrain"});
        auto start = level.map->findObject("Car Start");
        for (int n = 1; n <= 3; ++n)
            add((playerCar + n - 1) % 6 + 1, n, start->x - 250.0 * n, start->y);
        add(playerCar, 0, start->x, start->y);
    }
    ~Race() {
        cars.clear();
        platform::particles::library().clear();
    }
    void add(int carIndex, int dummy, double x, double y) {
        game::CarParams p;
        p.carIndex = carIndex;
        p.driverIndex = 1;
        p.isDummy = dummy;
        p.group = level.map.get();
        p.groupIndex = static_cast<std::size_t>(level.map->findLayerChildIndex("Player").value_or(1) - 1);
        p.theme = level.theme;
        p.appId = "test";
        p.race = &race;
        auto c = car::create(p);
        ASSERT_TRUE(c);
        c->setPosition(x, y);
        cars.push_back(std::move(c));
    }
    car& player() { return *cars.back(); }
};

// What the child does at race time `ms`: the direction, and whether jump is pressed this frame.
Direction pedal(Child child, double ms, bool& jump) {
    jump = false;
    if (child == Child::HoldsTheGas) return Direction::Right;
    // Three seconds of gas, one of letting go; a press on jump every five seconds.
    const int frame = static_cast<int>(ms / kFrameMs);
    jump = frame % 300 == 150;
    return std::fmod(ms, 4000) < 3000 ? Direction::Right : Direction::None;
}

struct Outcome {
    std::string problems; // empty when the race went as a child needs it
};

Outcome drive(const Level& l, int playerCar, Child child) {
    Outcome out;
    Race r(l, playerCar);
    if (!r.level.playable || r.cars.size() != 4) {
        out.problems = "the level did not build";
        return out;
    }
    std::vector<double> tippedFor(r.cars.size(), 0), longest(r.cars.size(), 0);
    double ms = 0;
    auto allFinished = [&] {
        for (auto& c : r.cars)
            if (!c->finished) return false;
        return true;
    };
    for (; ms < kLimitMs && !allFinished(); ms += kFrameMs) {
        r.clock.advanceFrame();
        r.timers.update();
        // Touched boxes fade away on the platform's transitions, as in the race.
        platform::clock().advanceFrame();
        platform::transitions().update();
        for (std::size_t i = 0; i < r.cars.size(); ++i) {
            car& c = *r.cars[i];
            if (c.finished) {
                c.move(Direction::None);
                continue;
            }
            if (c.isPlayer) {
                bool jump = false;
                c.move(pedal(child, ms, jump));
                if (jump) c.jump();
            } else {
                c.move(c.direction);
            }
        }
        r.world.step();
        for (std::size_t i = 0; i < r.cars.size(); ++i) {
            const bool tipped = std::abs(std::remainder(r.cars[i]->rotation(), 360.0)) > kTipped;
            tippedFor[i] = tipped ? tippedFor[i] + kFrameMs : 0;
            longest[i] = std::max(longest[i], tippedFor[i]);
        }
    }
    std::ostringstream p;
    for (std::size_t i = 0; i < r.cars.size(); ++i) {
        const car& c = *r.cars[i];
        const std::string who =
            (c.isPlayer ? "the player's car " : "computer car ") + std::to_string(c.carIndex);
        if (longest[i] > kLongestMs) p << who << " lay tipped over for " << longest[i] / 1000 << " s; ";
        if (!c.finished) p << who << " never finished (stopped at x " << std::lround(c.x()) << "); ";
    }
    out.problems = p.str();
    return out;
}

class ChildDrive : public game::test::GameTest, public ::testing::WithParamInterface<Level> {
  protected:
    void SetUp() override {
        GameTest::SetUp();
        game::loadCarConfig();
        game::race::installPlankMap();
    }
    void TearDown() override {
        game::setTouchReader({});
        plankmap::setCarPartReader({});
        game::race::setMapLoader({});
        GameTest::TearDown();
    }
};

std::vector<Level> bundledLevels() {
    std::vector<Level> v;
    for (const char* pack : {"se.quorvel.trundlewop", "se.quorvel.trundlewop2"})
        for (int id = 1; id <= 8; ++id)
            v.push_back({pack, id});
    return v;
}

} // namespace

TEST_P(ChildDrive, NoCarLiesTippedOverLongAndEveryCarFinishes) {
    const Level& l = GetParam();
    for (Child child : {Child::HoldsTheGas, Child::StopsAndStarts}) {
        for (int playerCar = 1; playerCar <= 6; ++playerCar) {
            const Outcome o = drive(l, playerCar, child);
            EXPECT_EQ(o.problems, "")
                << l.pack << " level " << l.id << ", the child driving car " << playerCar
                << (child == Child::HoldsTheGas ? " with the gas held" : " stopping and starting");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BothPacks, ChildDrive, ::testing::ValuesIn(bundledLevels()),
                         [](const ::testing::TestParamInfo<Level>& i) {
                             return std::string(i.param.pack).substr(11) + "_level" +
                                    std::to_string(i.param.id);
                         });
