// Every level of both bundled packs driven with every car the way a child drives: the pedal held from
// start to finish, or let go and pressed again with a jump now and then, while three computer cars
// follow the level's sensors. The real map objects, the real physics cars, the angles read each frame:
// no car lies upside down or stands on its end for more than 4 s, and every car reaches the line.
#include "Classes/Globals.hpp"
#include "game/race/DriveWorld.hpp"
#include "platform/anim/Transition.hpp"
#include "platform/fs/Files.hpp"

#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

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
struct Race : game::test::DriveWorld {
    Race(const Level& l, int playerCar) {
        game::levelId = l.id;
        if (!load(platform::fs::resourceDir() / "Resource" / l.pack / "Levels" /
                      ("world" + std::to_string(l.id) + ".json"),
                  l.pack, l.id))
            return;
        const auto s = start();
        for (int n = 1; n <= 3; ++n)
            EXPECT_TRUE(add((playerCar + n - 1) % 6 + 1, n, s->x - 250.0 * n, s->y));
        EXPECT_TRUE(add(playerCar, 0, s->x, s->y));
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

class ChildDrive : public game::test::DriveTest, public ::testing::WithParamInterface<Level> {};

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
