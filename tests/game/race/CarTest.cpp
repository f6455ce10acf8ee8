/*
 * Builds physics cars in a small world with one static ground body and checks their parts, drawing
 * order, driving, jumping and recovery. The fixture wires one clock to the timers, the race
 * context and the world, so nothing moves until steps() advances them together. Cars go into the
 * map group just below the player layer, and that layer's index moves up with each car built. The
 * touch reader set up here is what lets a contact count as ground, so it must be in place before
 * the first step. In these coordinates y grows downwards.
 */
#include "Classes/car.hpp"
#include "Classes/Globals.hpp"
#include "Classes/Logger.hpp"
#include "Classes/Race/PlatformTimers.hpp"
#include "Configs/CarConfig.hpp"
#include "platform/core/Clock.hpp"
#include "platform/particles/Particles.hpp"

#include <gtest/gtest.h>

using namespace game;
namespace ph = platform::physics;

namespace {
struct GroundRecord : ph::BodyUserData {};

struct CarWorld : ::testing::Test {
    platform::Clock clock;
    platform::Timers timers{clock};
    race::PlatformTimers raceTimers{timers, clock};
    race::RaceContext race; // before the world: its bodies' handlers point into it
    ph::World world{0, 30};
    std::shared_ptr<platform::Group> map = std::make_shared<platform::Group>();
    std::shared_ptr<platform::Group> playerLayer = std::make_shared<platform::Group>();

    void SetUp() override {
        clock.advance(5000); // well into the run: flip contacts count from 300 ms after start
        resetGlobals();
        loadCarConfig();
        race.world = &world;
        race.timers = &raceTimers;
        platform::particles::library().clear();
        // A body is ground here only if it carries a GroundRecord, which is why the ground body
        // below gets one as its user data. Without that record the cars would still collide with
        // it, but the reader would not report the touch as ground.
        setTouchReader([](const ph::Body& b) {
            race::Touched t;
            t.isGround = b.userData<GroundRecord>() != nullptr;
            return t;
        });
        ph::BodyDef ground;
        ground.type = ph::BodyType::Static;
        ground.x = 2000;
        ground.y = 420;
        ph::FixtureDef f;
        f.shape = ph::Shape::box(6000, 40);
        f.friction = 1;
        ground.fixtures.push_back(f);
        ground.userData = std::make_shared<GroundRecord>();
        world.createBody(ground);
        map->insert(playerLayer);
    }
    void TearDown() override {
        // The reader is set through a free function and outlives the fixture, so it is removed
        // here to keep it from answering for the next test.
        setTouchReader(nullptr);
        platform::particles::library().clear();
    }
    std::unique_ptr<car> build(int carIndex, int dummy = 0) {
        CarParams p;
        p.carIndex = carIndex;
        p.driverIndex = 1;
        p.isDummy = dummy;
        p.group = map.get();
        // Looked up anew for each car, because the parts of the cars built before have already
        // pushed the player layer further up the map.
        p.groupIndex = indexOfPlayer();
        p.theme = "grass";
        p.appId = "pack";
        p.race = &race;
        return car::create(p);
    }
    // Finds the layer by pointer, not by name. If it is not in the map, the result is the child
    // count, one past the last valid index.
    std::size_t indexOfPlayer() const {
        for (std::size_t i = 0; i < map->numChildren(); ++i)
            if (map->child(i) == playerLayer.get()) return i;
        return map->numChildren();
    }
    // Each round is one frame. The clock moves first so that the timers see the new time, and
    // timer callbacks run before the physics step of the same frame.
    void steps(int n) {
        for (int i = 0; i < n; ++i) {
            clock.advanceFrame();
            timers.update();
            world.step();
        }
    }
};
} // namespace

TEST_F(CarWorld, BuildsPartsRecordsAndDrawingOrder) {
    auto ai = build(3, 2);
    ASSERT_TRUE(ai);
    EXPECT_EQ(ai->frontEmitterName, "FrontWheelDummy2");
    EXPECT_EQ(ai->rearTypeName, "WheelSpinRearDummy2");
    EXPECT_NE(platform::particles::library().emitter("RearWheelDummy2"), nullptr);
    EXPECT_EQ(ai->chassisRecord->id, "car3");
    EXPECT_EQ(ai->frontRecord->id, "wheel");
    EXPECT_TRUE(ai->frontRecord->isFrontWheel);
    EXPECT_FALSE(ai->chassisRecord->isPlayer);
    EXPECT_EQ(ai->chassisRecord->owner, ai.get());
    EXPECT_DOUBLE_EQ(ai->chassisRecord->resetHeight, (103.5 + 60) / 2);
    // The firetruck's shapes: the last fixture of each id is its sensor.
    EXPECT_EQ(ai->chassisRecord->roofID, 8);
    // These ids count from 1: the firetruck has ten fixtures and its last rear one is number 10.
    EXPECT_EQ(ai->chassisRecord->frontID, 7);
    EXPECT_EQ(ai->chassisRecord->rearID, 10);

    auto player = build(1);
    ASSERT_TRUE(player);
    EXPECT_EQ(player->frontEmitterName, "FrontWheel");
    // Back to front: chassis, driver, mask, rear wheel, front wheel, rear and front emitter groups,
    // each car below the "Player" layer and in front of the cars built before it.
    std::vector<std::string> order;
    for (auto& c : map->children())
        order.push_back(c->name);
    std::vector<std::string> one = {"chassis",    "driver",    "mask",      "rearWheel",
                                    "frontWheel", "RearWheel", "FrontWheel"};
    auto at = std::find(order.begin(), order.end(), "chassis");
    ASSERT_NE(at, order.end());
    // std::find stops at the first chassis, which belongs to the computer car because it was built
    // first and so lies furthest back. Each car adds seven objects in a row, so index +6 is that
    // car's last one, the front emitter group.
    EXPECT_EQ(order[static_cast<std::size_t>(at - order.begin()) + 6], "FrontWheelDummy2");
    const auto layer = static_cast<std::size_t>(indexOfPlayer());
    // The seven entries directly under the layer must be the player's car, the one built last.
    std::vector<std::string> below(order.begin() + static_cast<long>(layer) - 7,
                                   order.begin() + static_cast<long>(layer));
    EXPECT_EQ(below, one);
    EXPECT_EQ(map->children().back()->name, "burstGem") << "the burst gems stay above everything";
}

TEST_F(CarWorld, PositionsWheelsBelowTheChassis) {
    auto c = build(3); // wheelDistance 60, damperLength 50
    // With a wheel distance of 60 and a damper length of 50, the wheels belong at x 500 + 60 = 560
    // and 500 - 60 = 440, and at y 200 + 50 = 250.
    c->setPosition(500, 200);
    EXPECT_NEAR(c->getPosition().x, 500, 1e-3);
    EXPECT_NEAR(c->getPosition().y, 200, 1e-3);
    EXPECT_NEAR(c->frontWheelBody->position().x, 560, 1e-3);
    EXPECT_NEAR(c->frontWheelBody->position().y, 250, 1e-3);
    EXPECT_NEAR(c->rearWheelBody->position().x, 440, 1e-3);
}

TEST_F(CarWorld, LandsDrivesAndJumpsOncePerLanding) {
    auto c = build(1);
    c->setPosition(300, 300);
    EXPECT_FALSE(c->isCarOnGround());
    // A jump asked for in the air must not keep the car from coming down: 90 frames later it has
    // to be on the ground.
    c->jump();
    steps(90);
    ASSERT_TRUE(c->isCarOnGround()) << "fell onto the ground";
    const double x0 = c->x();
    for (int i = 0; i < 120; ++i) {
        c->move(race::Direction::Right);
        steps(1);
    }
    EXPECT_GT(c->x(), x0 + 200) << "two seconds of driving right";
    EXPECT_GT(c->vx(), 100);
    std::vector<std::string> lines;
    // The console callback holds a reference to the local vector, so it is taken off again before
    // the checks. The Dump level is on only around the jump, which keeps lines from other calls
    // out of the exact count below.
    LOGGER.setConsole([&](std::string_view line) { lines.emplace_back(line); });
    LOGGER.setLogLevel(LogLevel::Dump);
    c->chassisBody->setRotation(36); // tilt 0.1, right and downhill on the level, over 300 px/s
    c->jump();
    LOGGER.setLogLevel(LogLevel::Log);
    LOGGER.setConsole({});
    // The jump's facts, one line each; the velocity depends on the run.
    const std::vector<std::string> want = {"Jump variables:",         "  Car:             icecreamtruck",
                                           "  Velocity:        ",     "  TravelDir:       right",
                                           "  Tilt:            0.1 ", "  CarState:        Small angle",
                                           "  isDownhill:      true", "  Force: -300 ",
                                           "  OrigForceOffset: 12 ",  "  ForceOffset:     -9 ",
                                           "--------------"};
    // An assertion that ends the test, because the loop after it indexes lines by the size of
    // want.
    ASSERT_EQ(lines.size(), want.size());
    // Looks for the text anywhere in the line, so whatever the logger puts before the tag, and the
    // velocity after its label, may vary.
    for (std::size_t i = 0; i < want.size(); ++i)
        EXPECT_NE(lines[i].find("[Game] " + want[i]), std::string::npos) << lines[i];
    // No step has run since the jump, so the jump itself must clear the ground state and not wait
    // for the wheels to lift off.
    EXPECT_FALSE(c->isCarOnGround());
    steps(5);
    EXPECT_LT(c->getSpeed().y, 0) << "the jump pushes up";
    c->move(race::Direction::None);
    EXPECT_EQ(c->frontJoint->motorSpeed(), 0) << "no direction: the motors hold the wheels";
    EXPECT_NEAR(c->rearJoint->maxMotorTorque(), 50, 1e-3);
    // Driving left makes the rear wheel the leading one: it gets 300 and the front wheel half of
    // that, 150.
    c->move(race::Direction::Left);
    EXPECT_NEAR(c->rearJoint->maxMotorTorque(), 300, 1e-3) << "the leading wheel gets the full torque";
    EXPECT_NEAR(c->frontJoint->maxMotorTorque(), 150, 1e-3);
}

TEST_F(CarWorld, ACarOnItsRoofIsPutBack) {
    auto c = build(3);
    c->setPosition(800, 300);
    // Turning the chassis does not carry the wheel bodies along, so they are placed by hand. Half
    // a turn changes the front wheel's offset from (+60, +50) to (-60, -50), which puts it at 740,
    // 250, above the chassis.
    c->chassisBody->setRotation(180);
    c->frontWheelBody->setPosition(800 - 60, 250);
    c->rearWheelBody->setPosition(800 + 60, 250);
    steps(60);
    ASSERT_TRUE(c->contacts().recoveryPending()) << "the roof sensor touched the ground upside down";
    steps(181);
    EXPECT_FALSE(c->contacts().recoveryPending());
    // Whole turns are dropped before comparing, so a car that ends at 370 degrees counts as 10 and
    // passes.
    EXPECT_NEAR(std::fmod(std::abs(c->rotation()), 360), 0, 40) << "back on its wheels";
}

TEST_F(CarWorld, TheRecoveryLiftsTheChassisAndTurnsItToTheSensorsAngle) {
    auto c = build(3);
    // The three angles are those recoveryAngle gives for the roof, rear and front sensors. Calling
    // reset() directly tests the move itself, with no contact or timer involved.
    for (double angle : {0.0, 50.0, -40.0}) {
        // Each pass has to start at y 300 again, since the reset of the pass before lifted the
        // chassis.
        c->setPosition(800, 300);
        c->chassisBody->setRotation(170);
        // A car lying still falls asleep; the recovery must wake it or it hangs where it was put.
        for (auto* b : {c->chassisBody.get(), c->frontWheelBody.get(), c->rearWheelBody.get()})
            b->setAwake(false);
        c->reset(angle);
        EXPECT_TRUE(c->chassisBody->isAwake() && c->frontWheelBody->isAwake() && c->rearWheelBody->isAwake());
        EXPECT_NEAR(c->chassisBody->rotation(), angle, 1e-4); // Box2D keeps floats
        // Up means a smaller y. With the reset height of 81.75 expected for car 3 above, the
        // chassis ends at 218.25.
        EXPECT_NEAR(c->chassisBody->position().y, 300 - c->chassisRecord->resetHeight, 1e-4);
    }
}
