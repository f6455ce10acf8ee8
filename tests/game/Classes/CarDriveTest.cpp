// Real physics runs of the game's own cars on small test levels: the level loader builds the track
// and its map objects, the catalogue and the physics shapes build the car, and the car drives to the
// finish, flies off a ramp, comes back from its roof and, as a computer car, follows the level's
// steering sensors; the same inputs give the same run to the last bit.
#include "game/race/DriveWorld.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

namespace ph = platform::physics;
using game::car;
using game::race::CarPart;
namespace race = game::race;

constexpr double kFrameMs = platform::Clock::kFrameMs;

// The chassis rotation folded to -180..180: 0 is upright, +-180 on its roof.
double upright(double rotation) {
    return std::remainder(rotation, 360.0);
}

// One test level built as the race builds it.
struct Track : game::test::DriveWorld {
    explicit Track(const std::string& file) {
        load(std::filesystem::path(BRUMMO_TEST_DATA_DIR) / "levels" / file, "test", 1);
    }
    /// A car of the catalogue at the level's start (`dummy` 0: the player's car).
    car* add(int carIndex, int dummy = 0) {
        if (!level.playable) return nullptr;
        const auto s = start();
        return DriveWorld::add(carIndex, dummy, s->x, s->y);
    }

    /// One frame in the race's order: timers, the drive command, the physics step.
    void frame(const std::function<void()>& drive = {}) {
        clock.advanceFrame();
        timers.update();
        if (drive) drive();
        world.step();
    }
    /// Frames until `done` holds or `seconds` have passed; true when it held.
    bool runUntil(double seconds, const std::function<bool()>& done,
                  const std::function<void()>& drive = {}) {
        for (double t = 0; t < seconds * 1000; t += kFrameMs) {
            frame(drive);
            if (done()) return true;
        }
        return false;
    }
    bool airborne(car& c) {
        auto& k = c.contacts();
        return !k.onGround(CarPart::Chassis) && !k.onGround(CarPart::FrontWheel) &&
               !k.onGround(CarPart::RearWheel);
    }
    bool onBothWheels(car& c) {
        return c.contacts().onGround(CarPart::FrontWheel) && c.contacts().onGround(CarPart::RearWheel) &&
               std::abs(upright(c.rotation())) < 30;
    }
};

class CarDrive : public game::test::DriveTest {};

} // namespace

TEST_F(CarDrive, TheTestLevelsLoadWithTheirStartFinishAndGround) {
    for (const char* file : {"flat.json", "ramp.json", "sensors.json"}) {
        Track t(file);
        ASSERT_TRUE(t.level.playable) << file;
        EXPECT_EQ(t.race.finishLines.size(), 1u) << file;
        EXPECT_LT(t.level.groundSpan.min, t.level.groundSpan.max + 1) << file << ": ground tiles count";
    }
}

TEST_F(CarDrive, EveryCarReachesTheFinishOnFlatGroundUnderFullTorque) {
    for (int carIndex = 1; carIndex <= 6; ++carIndex) {
        SCOPED_TRACE("car " + std::to_string(carIndex));
        Track t("flat.json");
        car* c = t.add(carIndex);
        ASSERT_NE(c, nullptr);
        const double x0 = c->x();
        double worstTilt = 0;
        const bool finished = t.runUntil(
            20,
            [&] {
                worstTilt = std::max(worstTilt, std::abs(upright(c->rotation())));
                return c->finished;
            },
            [&] { c->move(race::Direction::Right); });
        EXPECT_TRUE(finished) << "stopped at x " << c->x() << " of 3000";
        EXPECT_GT(c->x(), x0 + 2500);
        EXPECT_LT(worstTilt, 45) << "flat ground never tips a car over";
        EXPECT_GT(c->vx(), 200) << "still under way at the line";
    }
}

TEST_F(CarDrive, ACarDrivenOffARampLeavesTheGroundAndLands) {
    for (int carIndex : {1, 3, 6}) {
        SCOPED_TRACE("car " + std::to_string(carIndex));
        Track t("ramp.json");
        car* c = t.add(carIndex);
        ASSERT_NE(c, nullptr);
        auto right = [&] { c->move(race::Direction::Right); };
        ASSERT_TRUE(t.runUntil(
            5, [&] { return t.onBothWheels(*c); }, right))
            << "landed at the start";
        ASSERT_TRUE(t.runUntil(
            15, [&] { return c->x() > 1400; }, right))
            << "reached the ramp";
        ASSERT_TRUE(t.runUntil(
            5, [&] { return t.airborne(*c); }, right))
            << "left the ground at the ramp";
        const double takeOffX = c->x();
        double airMs = 0;
        while (t.airborne(*c) && airMs < 5000) {
            t.frame(right);
            airMs += kFrameMs;
        }
        EXPECT_GT(airMs, 150) << "a real flight, not a bump";
        EXPECT_GT(takeOffX, 1400);
        EXPECT_GT(c->x(), 1608) << "came down beyond the ramp's end";
        ASSERT_TRUE(t.runUntil(
            3, [&] { return t.onBothWheels(*c); }, right))
            << "landed on its wheels";
        EXPECT_TRUE(t.runUntil(
            15, [&] { return c->finished; }, right))
            << "and drove on to the finish";
    }
}

TEST_F(CarDrive, ACarDroppedOnItsRoofIsBackOnItsWheelsAfterTheRecoveryTime) {
    for (int carIndex = 1; carIndex <= 6; ++carIndex) {
        SCOPED_TRACE("car " + std::to_string(carIndex));
        Track t("flat.json");
        car* c = t.add(carIndex);
        ASSERT_NE(c, nullptr);
        const auto& e = c->entry();
        // Upside down above the ground, wheels above the chassis, just beside the joint of two ground tiles
        // (x 1536): as it rocks, its roof sensor leaves one tile while it still touches the other.
        const double x = 1500, y = 700;
        c->setPosition(x, y);
        c->chassisBody->setRotation(180);
        c->frontWheelBody->setPosition(x - e.wheelDistance, y - e.damperLength);
        c->rearWheelBody->setPosition(x + e.wheelDistance, y - e.damperLength);

        // The test's own count of flip-sensor contacts with ground, to tell a recovery that was
        // called off while the car still lay on a sensor.
        int sensorsDown = 0;
        t.world.onCollision = [&](const ph::CollisionEvent& ev) {
            const game::CarPartRecord& r = *c->chassisRecord;
            for (auto [self, other, fixture] : {std::tuple{&ev.bodyA, &ev.bodyB, ev.fixtureA + 1},
                                                std::tuple{&ev.bodyB, &ev.bodyA, ev.fixtureB + 1}}) {
                const plankmap::MapObjectRecord* ground = plankmap::mapRecord(*other);
                if (self != c->chassisBody.get() || !ground || !ground->isGround) continue;
                if (fixture == r.roofID || fixture == r.rearID || fixture == r.frontID)
                    sensorsDown += ev.phase == ph::Phase::Began ? 1 : -1;
            }
        };
        bool pending = false, calledOff = false;
        auto watch = [&] {
            const bool now = c->contacts().recoveryPending();
            if (pending && !now && sensorsDown > 0 && std::abs(upright(c->rotation())) > 90) calledOff = true;
            pending = now;
        };

        ASSERT_TRUE(t.runUntil(3, [&] {
            watch();
            return pending;
        })) << "a flip sensor touched the ground upside down";
        const double flippedAt = t.clock.nowMs();
        // Whatever it rocks onto, it stays down until the recovery time has passed...
        bool upEarly = false;
        t.runUntil(2.9, [&] {
            watch();
            upEarly = upEarly || t.onBothWheels(*c);
            return false;
        });
        EXPECT_FALSE(upEarly) << "on its wheels before the recovery time";
        // ...and is then put back: lifted, turned upright, and it lands on both wheels.
        double putBackAt = 0, lastRotation = c->rotation();
        const bool back = t.runUntil(2.1, [&] {
            watch();
            // The recovery turns the chassis at once: a turn of over 90 degrees in one frame.
            if (!putBackAt && std::abs(upright(c->rotation() - lastRotation)) > 90)
                putBackAt = t.clock.nowMs();
            lastRotation = c->rotation();
            return t.onBothWheels(*c);
        });
        EXPECT_FALSE(calledOff) << "the recovery was called off while a flip sensor still touched ground";
        EXPECT_TRUE(back) << "still lying at rotation " << c->rotation() << " "
                          << (t.clock.nowMs() - flippedAt) << " ms after the flip contact"
                          << (c->contacts().recoveryPending() ? ", its recovery started again and again"
                                                              : "");
        EXPECT_NEAR(putBackAt - flippedAt, 3000, kFrameMs + 1) << "put back when the recovery time is up";
        EXPECT_FALSE(c->contacts().recoveryPending());
    }
}

TEST_F(CarDrive, AComputerCarFollowsTheLevelsLeftRightAndJumpSensors) {
    Track t("sensors.json");
    car* c = t.add(1, 1);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->direction, race::Direction::Right);
    auto drive = [&] { c->move(c->direction); };
    const double upperLane = c->y();

    // "left" on the upper lane turns it back.
    ASSERT_TRUE(t.runUntil(
        20, [&] { return c->direction == race::Direction::Left; }, drive))
        << "reached x " << c->x();
    EXPECT_GT(c->x(), 3700);
    EXPECT_LT(c->y(), upperLane + 100) << "turned on the upper lane";
    // It drives left, drops off the upper lane and "right" on the lower lane turns it forward.
    double leftmost = c->x();
    ASSERT_TRUE(t.runUntil(
        30,
        [&] {
            leftmost = std::min(leftmost, c->x());
            return c->direction == race::Direction::Right;
        },
        drive))
        << "stopped at x " << c->x();
    EXPECT_LT(leftmost, 1100) << "drove back left";
    EXPECT_GT(c->y(), upperLane + 200) << "turned on the lower lane";
    const double lowerLane = c->y();

    // "jump" past the upper lane's end throws it up once, and it goes on to the finish.
    double highest = lowerLane, jumpedAt = 0;
    int upward = 0;
    bool rising = false;
    ASSERT_TRUE(t.runUntil(
        30,
        [&] {
            highest = std::min(highest, c->y());
            const bool now = c->getSpeed().y < -150;
            if (now && !rising && ++upward == 1) jumpedAt = c->x();
            rising = now;
            return c->finished;
        },
        drive))
        << "stopped at x " << c->x();
    EXPECT_LT(highest, lowerLane - 20) << "jumped";
    EXPECT_NEAR(jumpedAt, 5050, 150) << "at the jump sensor";
    EXPECT_EQ(upward, 1) << "one jump per sensor crossing";
    EXPECT_EQ(c->direction, race::Direction::Right);
}

TEST_F(CarDrive, TwoRunsWithTheSameInputsEndInTheSameChassisPositionToTheLastBit) {
    struct End {
        double x, y, rotation;
    };
    // Drive, jump on the ramp, brake, back up, drive on: every kind of input the race gives a car.
    auto run = [] {
        Track t("ramp.json");
        car* c = t.add(3);
        int frame = 0;
        t.runUntil(
            12, [] { return false; },
            [&] {
                ++frame;
                if (frame < 240)
                    c->move(race::Direction::Right);
                else if (frame < 300)
                    c->move(race::Direction::None);
                else if (frame < 360)
                    c->move(race::Direction::Left);
                else
                    c->move(race::Direction::Right);
                if (frame == 150 || frame == 400) c->jump();
            });
        return End{c->x(), c->y(), c->rotation()};
    };
    const End a = run(), b = run();
    EXPECT_EQ(std::bit_cast<std::uint64_t>(a.x), std::bit_cast<std::uint64_t>(b.x)) << a.x << " " << b.x;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(a.y), std::bit_cast<std::uint64_t>(b.y)) << a.y << " " << b.y;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(a.rotation), std::bit_cast<std::uint64_t>(b.rotation));
    EXPECT_GT(a.x, 1000) << "the run went somewhere";
}

// A car that comes to rest standing on its nose or tail touches the ground with an end sensor and is put
// back. The firetruck keeps the outline it was drawn with, whose end sensors cover only the lower half of
// each end, so it is not among these.
TEST_F(CarDrive, ACarStandingOnEitherEndIsPutBack) {
    for (int carIndex : {1, 2, 4, 5, 6}) {
        for (double rotation : {-115.0, -110.0, -100.0, 100.0, 110.0, 115.0}) {
            SCOPED_TRACE("car " + std::to_string(carIndex) + " at " + std::to_string(rotation));
            Track t("flat.json");
            car* c = t.add(carIndex);
            ASSERT_NE(c, nullptr);
            const auto& e = c->entry();
            const double x = 1200, y = 640, a = rotation * M_PI / 180;
            c->setPosition(x, y);
            c->chassisBody->setRotation(rotation);
            auto place = [&](ph::Body& wheel, double dx, double dy) {
                wheel.setPosition(x + dx * std::cos(a) - dy * std::sin(a),
                                  y + dx * std::sin(a) + dy * std::cos(a));
            };
            place(*c->frontWheelBody, e.wheelDistance, e.damperLength);
            place(*c->rearWheelBody, -e.wheelDistance, e.damperLength);
            EXPECT_TRUE(t.runUntil(10, [&] { return t.onBothWheels(*c) && t.clock.nowMs() > 4000; }))
                << "still at rotation " << c->rotation();
        }
    }
}

TEST_F(CarDrive, EveryCarJumpsOverABoxFromARunUp) {
    // A child presses jump a moment before the box, a little earlier the faster the car goes.
    for (const double lead : {0.15, 0.25, 0.4}) // seconds before the box, at the car's speed
        for (int carIndex = 1; carIndex <= 6; ++carIndex) {
            SCOPED_TRACE("car " + std::to_string(carIndex) + ", jump " + std::to_string(lead) +
                         " s before the box");
            Track t("box.json");
            car* c = t.add(carIndex);
            ASSERT_NE(c, nullptr);
            const game::CarEntry* e = game::CarConfig.car(carIndex);
            auto box = t.level.map->findObject("box");
            ASSERT_TRUE(box);
            const double boxX = box->x, boxY = box->y, boxLeft = boxX - 32, boxTop = boxY - 32;
            auto right = [&] { c->move(race::Direction::Right); };
            ASSERT_TRUE(t.runUntil(
                5, [&] { return t.onBothWheels(*c); }, right));
            bool jumped = false;
            double highest = 1e9; // the wheels' lowest edge at its highest over the box
            const bool past = t.runUntil(
                20, [&] { return c->x() - e->wheelDistance - e->wheelRadius > boxX + 100; },
                [&] {
                    right();
                    const double front = c->x() + e->wheelDistance + e->wheelRadius;
                    if (!jumped && front >= boxLeft - c->vx() * lead) {
                        c->jump();
                        jumped = true;
                    }
                    const double bottom = c->y() + e->damperLength + e->wheelRadius;
                    if (std::abs(c->x() - boxX) < 40) highest = std::min(highest, bottom);
                });
            ASSERT_TRUE(jumped);
            EXPECT_TRUE(past) << "stopped at x " << c->x();
            EXPECT_NEAR(box->x, boxX, 2) << "the box was pushed, not jumped";
            EXPECT_NEAR(box->y, boxY, 2) << "the box was pushed, not jumped";
            EXPECT_LT(highest, boxTop) << "the wheels passed above the box";
        }
}
