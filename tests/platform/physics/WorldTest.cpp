/*
 * Runs the physics World from the outside: units and directions, fixtures, collision handlers,
 * joints, a motorised car and repeatable results. A typical test makes a World with a gravity,
 * creates bodies from definitions, hooks onCollision, steps, and then reads back positions or the
 * phases it recorded. Lengths are in pixels with y growing downwards, angles are in clockwise
 * degrees, and 60 steps make one second. A box at rest is therefore expected at the ground's top
 * minus half its side.
 */
#include "ToyCar.hpp"

#include "platform/core/Log.hpp"
#include "platform/display/DisplayObject.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

using namespace platform::physics;
using namespace physics_test;

namespace {

// Collects the physics log lines for as long as it lives. The sink holds a pointer to this object,
// so the object must stay where it was built, and the destructor takes the sink away before lines
// is gone.
struct Warnings {
    std::vector<std::string> lines;
    Warnings() {
        platform::setLogSink(
            [this](platform::LogLevel level, std::string_view tag, std::string_view message) {
                // Keeps Warning and the levels ordered before it, and drops the rest.
                if (level <= platform::LogLevel::Warning && tag == "Physics") lines.emplace_back(message);
            });
    }
    ~Warnings() { platform::setLogSink(nullptr); }
};

// Not for a world that a handler may destroy, since the loop would go on stepping through a
// dangling reference.
void run(World& world, int steps) {
    for (int i = 0; i < steps; ++i)
        world.step();
}

// The position is the box's centre and size its full side, so the default box of 40 comes to rest
// 20 above a surface. No bounce is set, so that it settles quickly.
std::shared_ptr<Body> dropBox(World& world, double x, double y, double size = 40) {
    BodyDef def;
    def.x = x;
    def.y = y;
    FixtureDef f;
    f.shape = Shape::box(size, size);
    f.bounce = 0;
    def.fixtures = {f};
    return world.createBody(def);
}

// A fixed area that reports touches but holds nothing up; the position is its centre.
std::shared_ptr<Body> staticSensor(World& world, double x, double y, double w, double h) {
    BodyDef def;
    def.type = BodyType::Static;
    def.x = x;
    def.y = y;
    FixtureDef f;
    f.shape = Shape::box(w, h);
    f.isSensor = true;
    def.fixtures = {f};
    return world.createBody(def);
}

} // namespace

TEST(PhysicsUnits, ContentUnitsRoundTripThroughBox2D) {
    World world(0, 0);
    struct Case {
        double x, y, rotation, vx, vy, spin;
    };
    // The cases mix signs and large values, and one rotation of 400 degrees must come back as 400,
    // not as 40.
    for (Case c : {Case{0, 0, 0, 0, 0, 0}, Case{480, 320, 90, 300, -150, 720},
                   Case{-1234.5, 6789.25, -45, -60, 30, -90}, Case{15000, -300, 400, 2500, 1200, 2900}}) {
        BodyDef def;
        def.x = c.x;
        def.y = c.y;
        def.rotation = c.rotation;
        auto body = world.createBody(def);
        body->setLinearVelocity(c.vx, c.vy);
        body->setAngularVelocity(c.spin);
        // Box2D stores single-precision floats, so the slack grows with the value: at 15000 it is
        // 0.0151. No step runs in between, so any difference comes from the conversion alone.
        EXPECT_NEAR(body->position().x, c.x, std::abs(c.x) * 1e-6 + 1e-4);
        EXPECT_NEAR(body->position().y, c.y, std::abs(c.y) * 1e-6 + 1e-4);
        EXPECT_NEAR(body->rotation(), c.rotation, 1e-4);
        EXPECT_NEAR(body->linearVelocity().x, c.vx, 1e-3);
        EXPECT_NEAR(body->linearVelocity().y, c.vy, 1e-3);
        EXPECT_NEAR(body->angularVelocity(), c.spin, 1e-3);
    }
    world.setGravity(0, 30);
    EXPECT_DOUBLE_EQ(world.gravity().y, 30);
    // Gravity pulls down the screen; a clockwise spin turns the rotation up.
    auto falling = dropBox(world, 0, 0);
    falling->setAngularVelocity(60);
    // One second of free fall. At 30 pixels a metre, gravity 30 is 900 pixels per second squared,
    // which gives about 450 pixels; a spin of 60 adds about 60 degrees. The bounds below leave
    // room under both.
    run(world, 60);
    EXPECT_GT(falling->position().y, 300);
    EXPECT_GT(falling->rotation(), 50);
}

TEST(PhysicsWorld, BoxComesToRestOnGroundOfEitherWinding) {
    struct Case {
        const char* name;
        Polygon line;
        bool closed;
    };
    const double top = 300;
    Polygon rightward{{-1000, top}, {0, top + 0.2}, {500, top}, {1000, top}};
    Polygon leftward(rightward.rbegin(), rightward.rend());
    Polygon box{{-1000, top}, {1000, top}, {1000, top + 100}, {-1000, top + 100}};
    Polygon boxReversed(box.rbegin(), box.rend());
    // The ground must hold whichever way its points run, since level data may come in either
    // order.
    for (const Case& c :
         {Case{"open, left to right", rightward, false}, Case{"open, right to left", leftward, false},
          Case{"closed, clockwise on screen", box, true},
          Case{"closed, anticlockwise on screen", boxReversed, true}}) {
        // Adds the case's name to any failure in this round of the loop.
        SCOPED_TRACE(c.name);
        World world(0, 30);
        BodyDef ground;
        ground.type = BodyType::Static;
        FixtureDef f;
        f.shape = Shape::chain(c.line, c.closed);
        ground.fixtures = {f};
        world.createBody(ground);
        auto dropped = dropBox(world, 100, 100);
        run(world, 180);
        EXPECT_NEAR(dropped->position().y, top - 20, 1.5);
        EXPECT_NEAR(dropped->linearVelocity().y, 0, 1);
    }
    // An open line holds from below too.
    for (const Polygon& line : {rightward, leftward}) {
        // Negative gravity pulls up the screen. The box starts below the line at 500 and must stop
        // with its centre at 300 + 20 = 320.
        World world(0, -30);
        BodyDef ground;
        ground.type = BodyType::Static;
        FixtureDef f;
        f.shape = Shape::chain(line, false);
        ground.fixtures = {f};
        world.createBody(ground);
        auto dropped = dropBox(world, 100, 500);
        run(world, 180);
        EXPECT_NEAR(dropped->position().y, top + 20, 1.5);
    }
}

TEST(PhysicsWorld, UnusableFixturesAreDroppedWithAWarningAndKeepTheirNumbers) {
    Warnings warnings;
    World world(0, 30);
    const double nan = std::nan("");
    BodyDef def;
    // Eight shapes that cannot be used, then one good box with a bad material. The good one comes
    // last so that a shift in numbering would show.
    def.fixtures = {
        {Shape::polygon({{0, 0}, {10, 0}}), 1, 0.3, 0, false, {}},                      // two points
        {Shape::polygon({{0, 0}, {10, 0}, {20, 0.01}, {30, 0}}), 1, 0.3, 0, false, {}}, // collinear
        {Shape::polygon({{0, 0}, {0, 0}, {0.1, 0.1}, {0, 0}}), 1, 0.3, 0, false, {}},   // one point
        {Shape::polygon({{0, 0}, {40, 40}, {40, 0}, {0, 40}}), 1, 0.3, 0, false, {}},   // bow tie
        {Shape::polygon({{0, 0}, {nan, 5}, {10, 10}}), 1, 0.3, 0, false, {}},
        {Shape::circle(0), 1, 0.3, 0, false, {}},
        {Shape::box(20, 0), 1, 0.3, 0, false, {}},
        {Shape::chain({{5, 5}, {5.1, 5}, {5, 5.2}}, false), 1, 0.3, 0, false, {}},
        {Shape::box(20, 20), nan, -1, 0, false, {}}, // usable shape, unusable material
    };
    auto body = world.createBody(def);
    // Dropped fixtures still count and keep their place, so the numbers a collision reports match
    // the order of this list.
    ASSERT_EQ(body->fixtureCount(), 9);
    for (int i = 0; i < 8; ++i)
        EXPECT_FALSE(body->hasFixture(i)) << i;
    EXPECT_TRUE(body->hasFixture(8));
    // Eight dropped shapes, plus the density that is not a number and the friction of -1 on the
    // last fixture, make ten.
    EXPECT_GE(warnings.lines.size(), 10u);
    EXPECT_NE(warnings.lines[0].find("fixture 0 dropped"), std::string::npos);
    // The body still falls as one with a fixture of density 1.
    EXPECT_NEAR(body->mass(), 20.0 * 20.0 / 900.0, 1e-5);
    run(world, 10);
    EXPECT_GT(body->position().y, 0);
}

TEST(PhysicsWorld, BodyRemovedInItsHandlerIsGoneAndHeardOfOnce) {
    World world(0, 30);
    flatGround(world, 400);
    auto gem = staticSensor(world, 0, 330, 30, 30);
    // A chassis of two fixtures and a wheel reach the gem in the same step.
    BodyDef carDef;
    carDef.x = 0;
    carDef.y = 250;
    carDef.fixtures = {{Shape::box(60, 20, {-20, 0}), 1, 0.3, 0, false, {}},
                       {Shape::box(60, 20, {20, 0}), 1, 0.3, 0, false, {}}};
    auto chassis = world.createBody(carDef);
    BodyDef wheelDef;
    wheelDef.x = 0;
    wheelDef.y = 280;
    wheelDef.fixtures = {{Shape::circle(10), 1, 0.3, 0, false, {}}};
    auto wheel = world.createBody(wheelDef);
    // The anchor is given in world coordinates and lies at the wheel's centre, so the wheel turns
    // in place under the chassis.
    world.createRevoluteJoint(*chassis, *wheel, {0, 280});

    int collected = 0, gemEvents = 0;
    gem->onCollision = [&](const Collision& c) {
        ++gemEvents;
        if (c.phase == Phase::Began) {
            ++collected;
            // The gem is removed while the world is still in its step. It must count as removed at
            // once, yet the references in c have to stay usable until the handler returns.
            c.self.removeSelf();
            EXPECT_TRUE(c.self.removed());
        }
    };
    int partEvents = 0;
    world.onCollision = [&](const CollisionEvent& e) {
        // Events refer to the same Body objects that createBody returned, so comparing addresses
        // is enough to recognise the gem.
        if (&e.bodyA == gem.get() || &e.bodyB == gem.get()) ++partEvents;
    };
    std::size_t before = world.bodyCount();
    run(world, 120);
    EXPECT_EQ(collected, 1);
    // The gem hears its first Began and nothing more: no Ended follows its removal, and the other
    // fixtures falling through its place add no events. The world's handler is held to the same
    // count.
    EXPECT_EQ(gemEvents, 1);
    EXPECT_EQ(partEvents, 1);
    EXPECT_TRUE(gem->removed());
    // Ground, gem, chassis and wheel make four before the run and three after it.
    EXPECT_EQ(world.bodyCount(), before - 1);
    EXPECT_EQ(gem->position().x, 0);
    gem->setPosition(100, 100); // calls on a removed body do nothing
    gem->removeSelf();
}

TEST(PhysicsWorld, SensorReportsBeganAndEndedWithTheFixtureNumber) {
    World world(0, 30);
    BodyDef gate;
    gate.type = BodyType::Static;
    // The first fixture lies far out of the way. It gives the sensor number 1, so a handler that
    // always got 0 would fail.
    gate.fixtures = {{Shape::box(10, 10, {-500, 0}), 1, 0.3, 0, false, {}},
                     {Shape::box(200, 40, {0, 200}), 1, 0.3, 0, true, {}}};
    auto sensorBody = world.createBody(gate);
    BodyDef ballDef;
    ballDef.x = 0;
    ballDef.y = 0;
    ballDef.fixtures = {{Shape::circle(5), 1, 0.3, 0, false, {}}};
    auto ball = world.createBody(ballDef);
    std::vector<Collision> seen;
    std::vector<Phase> phases;
    ball->onCollision = [&](const Collision& c) {
        phases.push_back(c.phase);
        EXPECT_EQ(&c.self, ball.get());
        EXPECT_EQ(&c.other, sensorBody.get());
        EXPECT_EQ(c.selfFixture, 0);
        EXPECT_EQ(c.otherFixture, 1);
        EXPECT_FALSE(c.selfIsSensor);
        EXPECT_TRUE(c.otherIsSensor);
    };
    run(world, 120);
    // The whole list is compared, so a repeated Began or a missing Ended fails as well.
    EXPECT_EQ(phases, (std::vector<Phase>{Phase::Began, Phase::Ended}));
    EXPECT_GT(ball->position().y, 300); // a sensor holds nothing up
}

TEST(PhysicsWorld, ConcaveSensorSplitIntoPiecesReportsOnceAsOneFixture) {
    World world(0, 30);
    // A comb-shaped sensor, split into several convex pieces; a ball falls down through its spine.
    Polygon comb{{-100, 100}, {100, 100}, {100, 200}, {60, 200},  {60, 140},  {20, 140},
                 {20, 200},   {-20, 200}, {-20, 140}, {-60, 140}, {-60, 200}, {-100, 200}};
    BodyDef def;
    def.type = BodyType::Static;
    def.fixtures = {{Shape::box(10, 10, {-500, 0}), 1, 0.3, 0, false, {}},
                    {Shape::polygon(comb), 1, 0.3, 0, true, {}}};
    world.createBody(def);
    BodyDef ballDef;
    ballDef.x = 0; // between the teeth: through the spine only, across several pieces
    ballDef.fixtures = {{Shape::box(150, 4), 1, 0.3, 0, false, {}}};
    auto bar = world.createBody(ballDef);
    std::vector<Phase> phases;
    bar->onCollision = [&](const Collision& c) {
        phases.push_back(c.phase);
        EXPECT_EQ(c.otherFixture, 1);
    };
    run(world, 120);
    // The bar is 150 wide and meets several pieces, entering and leaving them at different steps.
    // These contacts must be folded into one: Began at the first piece touched, Ended once the
    // last is left.
    EXPECT_EQ(phases, (std::vector<Phase>{Phase::Began, Phase::Ended}));
}

TEST(PhysicsWorld, DisplayObjectFollowsTheBody) {
    World world(0, 30);
    auto box = dropBox(world, 100, 50);
    box->setAngularVelocity(90);
    auto object = std::make_shared<platform::DisplayObject>();
    box->follow(object);
    // Checked before any step, so follow itself has to place the object.
    EXPECT_DOUBLE_EQ(object->x, box->position().x);
    run(world, 30);
    // Exact equality holds because the object must get the very values the body reports after the
    // step, with no smoothing or lag.
    EXPECT_DOUBLE_EQ(object->x, box->position().x);
    EXPECT_DOUBLE_EQ(object->y, box->position().y);
    EXPECT_DOUBLE_EQ(object->rotation, box->rotation());
    box->setPosition(500, 20); // a move by the game shows at once
    EXPECT_NEAR(object->x, 500, 1e-3);
    object.reset();
    run(world, 2); // the object is gone: following just ends
}

TEST(PhysicsWorld, WeightlessPartsWeighOneKiloAndDoNotPinWhatTheyAreWeldedTo) {
    World world(0, 30);
    auto box = dropBox(world, 0, 0);
    BodyDef maskDef;
    maskDef.x = 0;
    maskDef.y = -30;
    // Density 0 would give no mass at all, and Box2D treats a body without mass as immovable under
    // forces, so the mask would hold up the box it is welded to.
    maskDef.fixtures = {{Shape::box(40, 20), 0, 0, 0, true, {}}};
    auto mask = world.createBody(maskDef);
    EXPECT_NEAR(mask->mass(), 1, 1e-6);
    world.createWeldJoint(*box, *mask, 0, 0);
    // Gives the pair a clockwise turn, so the weld is tested in rotation as well as in the fall.
    box->applyAngularImpulse(2);
    run(world, 30);
    EXPECT_GT(box->position().y, 50);
    EXPECT_GT(box->rotation(), 5);
    Vec2 a = mask->position(), b = box->position();
    // The pair turns, so the mask's offset changes direction while its distance stays at the 30
    // pixels it was created with.
    EXPECT_NEAR(std::hypot(a.x - b.x, a.y - b.y), 30, 1); // still held where it was welded
    EXPECT_NEAR(mask->rotation(), box->rotation(), 1);
}

// Game data is attached to a body through a base class and read back by type. Asking for a type
// the body does not carry gives null, which lets one handler tell gems from car parts.
struct GemRecord : BodyUserData {
    int gemID = 0;
};
struct CarPartRecord : BodyUserData {
    std::string id;
    bool isPlayer = false;
};

TEST(PhysicsWorld, HandlersReadTypedRecordsAndSurviveEachOther) {
    Warnings warnings;
    World world(0, 30);
    auto gem = staticSensor(world, 0, 100, 40, 40);
    auto record = std::make_shared<GemRecord>();
    record->gemID = 3;
    gem->setUserData(record);
    auto wheel = dropBox(world, 0, 0, 10);
    auto part = std::make_shared<CarPartRecord>();
    part->id = "wheel";
    part->isPlayer = true;
    wheel->setUserData(part);
    int heard = 0;
    // A handler that throws must not stop the step: the exception is caught and logged, and the
    // remaining handlers still get the event.
    world.onCollision = [](const CollisionEvent&) { throw std::runtime_error("a faulty handler"); };
    wheel->onCollision = [&](const Collision& c) {
        if (c.phase != Phase::Began) return;
        // The fatal form matters here because the next line uses the pointer. It leaves only this
        // handler, not the test.
        ASSERT_NE(c.other.userData<GemRecord>(), nullptr);
        EXPECT_EQ(c.other.userData<GemRecord>()->gemID, 3);
        EXPECT_EQ(c.other.userData<CarPartRecord>(), nullptr);
        EXPECT_EQ(c.self.userData<CarPartRecord>()->id, "wheel");
        ++heard;
    };
    run(world, 60);
    EXPECT_EQ(heard, 1); // the throwing world handler was logged and the body's handler still ran
    EXPECT_FALSE(warnings.lines.empty());
}

TEST(PhysicsWorld, InactiveBodiesEndTheirContactsAndKinematicOnesIgnoreGravity) {
    World world(0, 30);
    flatGround(world, 100);
    auto box = dropBox(world, 0, 0);
    std::vector<Phase> phases;
    box->onCollision = [&](const Collision& c) { phases.push_back(c.phase); };
    run(world, 120);
    ASSERT_FALSE(phases.empty());
    ASSERT_EQ(phases.back(), Phase::Began); // resting on the ground after a bounce or two
    // The number of bounces is not fixed, so later checks count from here.
    std::size_t heard = phases.size();
    box->setActive(false);
    EXPECT_FALSE(box->isActive());
    EXPECT_EQ(phases.size(), heard); // the end is heard after the next step, not inside the call
    run(world, 1);
    ASSERT_EQ(phases.size(), heard + 1);
    EXPECT_EQ(phases.back(), Phase::Ended);
    double y = box->position().y;
    run(world, 30);
    // Compared exactly: an inactive body is not simulated at all, so not even a rounding change is
    // allowed.
    EXPECT_EQ(box->position().y, y);

    BodyDef lift;
    lift.type = BodyType::Kinematic;
    auto platform = world.createBody(lift);
    // After one second the velocity alone must have moved it by (60, -30). Gravity would have
    // pulled it about 450 pixels down.
    platform->setLinearVelocity(60, -30);
    run(world, 60);
    EXPECT_NEAR(platform->position().x, 60, 0.5);
    EXPECT_NEAR(platform->position().y, -30, 0.5);
}

TEST(PhysicsWorld, HandlesOutliveTheirWorldHarmlessly) {
    std::shared_ptr<Body> body;
    std::shared_ptr<RevoluteJoint> joint;
    {
        World world(0, 30);
        body = dropBox(world, 10, 20);
        auto other = dropBox(world, 100, 20);
        joint = world.createRevoluteJoint(*body, *other, {50, 20});
        // The body owns the handler and the handler shares ownership of the body. That cycle keeps
        // the Body alive for as long as the handler is stored.
        body->onCollision = [body](const Collision&) {}; // a handler holding its own body
    }
    // Handles may outlive the world. They then report themselves removed, and the calls below must
    // do nothing instead of reaching into the simulation that is gone.
    EXPECT_TRUE(body->removed());
    EXPECT_TRUE(joint->removed());
    body->removeSelf();
    body->setLinearVelocity(1, 1);
    joint->removeSelf();
    // The body stood at x = 10; once removed it reads as 0.
    EXPECT_EQ(body->position().x, 0);
}

TEST(PhysicsWorld, AHandlerMayEndItsOwnWorld) {
    auto world = std::make_unique<World>(0, 30);
    flatGround(*world, 100);
    auto box = dropBox(*world, 0, 0);
    auto other = dropBox(*world, 100, 0);
    int heard = 0;
    // The world is destroyed from inside its own step, so after a handler returns the step must
    // find out whether the world still exists before touching it.
    box->onCollision = [&](const Collision&) {
        ++heard;
        world.reset(); // the race ends at the finish line, world and all
    };
    // Both boxes fall from the same height and can land in the same step. With this copy on the
    // second one, a count of 1 shows that events still waiting are dropped when the world ends.
    other->onCollision = box->onCollision;
    // The pointer is tested before every step, since any of them may have emptied it.
    for (int i = 0; i < 120 && world; ++i)
        world->step();
    EXPECT_FALSE(world);
    EXPECT_EQ(heard, 1);
    EXPECT_TRUE(box->removed());
}

TEST(PhysicsWorld, PausedWorldDoesNotStep) {
    World world(0, 30);
    auto box = dropBox(world, 0, 0);
    world.pause();
    run(world, 30);
    EXPECT_EQ(box->position().y, 0);
    // Steps asked for while paused are not counted, so the count follows simulated time and not
    // calls.
    EXPECT_EQ(world.stepCount(), 0);
    world.resume();
    run(world, 30);
    EXPECT_GT(box->position().y, 0);
}

TEST(PhysicsJoints, MotorSpinsAWheelAtTheSetSpeed) {
    World world(0, 30);
    BodyDef axle;
    axle.type = BodyType::Static;
    auto anchor = world.createBody(axle);
    BodyDef wheelDef;
    wheelDef.x = 0;
    wheelDef.y = 0;
    wheelDef.fixtures = {{Shape::circle(25), 2, 3, 0.05, false, {}}};
    auto wheel = world.createBody(wheelDef);
    // The anchor is left at its default, the origin, where both bodies stand.
    RevoluteJointDef def;
    def.motorEnabled = true;
    def.motorSpeed = 1500;
    def.maxMotorTorque = 300;
    auto joint = world.createRevoluteJoint(*anchor, *wheel, def);
    run(world, 120);
    EXPECT_NEAR(joint->jointSpeed(), 1500, 1);
    EXPECT_NEAR(wheel->angularVelocity(), 1500, 1);
    EXPECT_NEAR(joint->motorSpeed(), 1500, 1e-3);
    // Two seconds at 1500 degrees a second come to 3000 at most; the lower bound leaves time for
    // the wheel to get up to speed.
    EXPECT_GT(wheel->rotation(), 2000); // clockwise, and not folded into one turn
    // The anchor body is static at rotation 0, so the angle between the two is the wheel's own
    // rotation.
    EXPECT_NEAR(joint->jointAngle(), wheel->rotation(), 1e-2);
    joint->setMotorSpeed(-500);
    run(world, 60);
    EXPECT_NEAR(joint->jointSpeed(), -500, 1);
}

TEST(PhysicsJoints, LimitsHoldInClockwiseDegreesAndJointsGoWithTheirBody) {
    // Without gravity, the impulses below are all that moves the arm.
    World world(0, 0);
    BodyDef baseDef;
    baseDef.type = BodyType::Static;
    auto base = world.createBody(baseDef);
    BodyDef armDef;
    // The box is shifted by half its length, so the arm reaches from the pivot at 0 out to 60.
    armDef.fixtures = {{Shape::box(60, 10, {30, 0}), 1, 0.3, 0, false, {}}};
    auto arm = world.createBody(armDef);
    RevoluteJointDef def;
    def.limitEnabled = true;
    // The limits are uneven on purpose: were the sign lost in conversion, the range would come
    // back as -3 to 2 and the checks would notice.
    def.lowerAngle = -2;
    def.upperAngle = 3;
    auto joint = world.createRevoluteJoint(*base, *arm, def);
    EXPECT_NEAR(joint->lowerLimit(), -2, 1e-4);
    EXPECT_NEAR(joint->upperLimit(), 3, 1e-4);
    // Gives the arm a push and returns the lowest and highest joint angle seen in the next second.
    // Angles are sampled after every step, since the arm may bounce back off a limit before the
    // second is over.
    auto swing = [&](double impulse) {
        arm->applyAngularImpulse(impulse); // positive: clockwise
        double low = 1e9, high = -1e9;
        for (int i = 0; i < 60; ++i) {
            world.step();
            low = std::min(low, joint->jointAngle());
            high = std::max(high, joint->jointAngle());
        }
        return std::pair{low, high};
    };
    auto [low1, high1] = swing(5);
    EXPECT_NEAR(high1, 3, 0.5);
    EXPECT_GT(low1, -2.5);
    // The second push is larger because it must first undo whatever motion the first one left.
    auto [low2, high2] = swing(-20);
    EXPECT_NEAR(low2, -2, 0.5);
    EXPECT_LT(high2, 3.5);

    auto weld = world.createWeldJoint(*base, *arm, 0, 0);
    EXPECT_EQ(world.jointCount(), 2u);
    // Removing a body takes along every joint fixed to it, here both the pivot and the weld, while
    // the other body stays.
    arm->removeSelf();
    EXPECT_TRUE(joint->removed());
    EXPECT_TRUE(weld->removed());
    EXPECT_EQ(world.jointCount(), 0u);
    joint->setMotorSpeed(100); // harmless on a removed joint
    auto late = world.createWeldJoint(*base, *arm, 0, 0);
    // A joint asked for on a removed body comes back as an object already marked removed, not as
    // null, so callers can go on using it.
    EXPECT_TRUE(late->removed());
}

TEST(PhysicsCar, DrivesRightSteadilyUnderFullTorque) {
    World world(0, 30);
    flatGround(world, 400);
    // The wheels hang 50 below the chassis and have a radius of 30, so at 315 their lowest points
    // are at 395, 5 above the ground.
    ToyCar car = buildToyCar(world, 0, 400 - 50 - 30 - 5);
    run(world, 60); // settle
    double startX = car.chassis->position().x;
    car.drive(+1);
    double lastX = startX;
    for (int second = 1; second <= 5; ++second) {
        run(world, 60);
        double x = car.chassis->position().x;
        EXPECT_GT(x - lastX, 200) << "second " << second;
        EXPECT_LT(std::abs(car.chassis->rotation()), 20) << "second " << second;
        lastX = x;
    }
    // Top speed is the wheel's surface speed: 2000 deg/s on a 30 px wheel.
    double surface = ToyCar::carSpeed * 3.14159265 / 180 * ToyCar::wheelRadius;
    EXPECT_NEAR(car.chassis->linearVelocity().x, surface, surface * 0.1);
    EXPECT_NEAR(car.rearJoint->jointSpeed(), ToyCar::carSpeed, ToyCar::carSpeed * 0.1);
    // The wheels stay on their axles.
    double dx = car.frontWheel->position().x - car.rearWheel->position().x;
    // The wheels were built 60 to either side, so their centres stay 120 apart unless the joints
    // give way.
    EXPECT_NEAR(dx, 2 * ToyCar::wheelDistance, 3);
    // Holding the wheels back with the stand-still torque slows it gently, and it does not tip.
    double top = car.chassis->linearVelocity().x;
    car.drive(0);
    run(world, 120);
    EXPECT_LT(car.chassis->linearVelocity().x, top * 0.95);
    EXPECT_GT(car.chassis->linearVelocity().x, 0);
    EXPECT_LT(std::abs(car.chassis->rotation()), 20);
    // Driving left turns it round.
    car.drive(-1);
    // Four seconds are allowed because the car must first lose its speed to the right before it
    // can gain any to the left.
    run(world, 240);
    EXPECT_LT(car.chassis->linearVelocity().x, -200);
}

TEST(PhysicsCar, CarDroppedOnItsRoofStaysOnItsRoof) {
    World world(0, 30);
    auto ground = flatGround(world, 400);
    // At 180 degrees the wheels are built above the chassis, so the car falls with its roof sensor
    // towards the ground.
    ToyCar car = buildToyCar(world, 0, 200, 180);
    bool roofTouched = false;
    car.chassis->onCollision = [&](const Collision& c) {
        // Only the ground counts, and only the roof's own fixture number, so a touch by another
        // part of the chassis does not pass for the roof.
        if (c.phase == Phase::Began && &c.other == ground.get() && c.selfFixture == ToyCar::roofFixture)
            roofTouched = true;
    };
    run(world, 240);
    EXPECT_TRUE(roofTouched);
    // Rotation is not folded into one turn, and fmod keeps the sign: -170 stays -170 and becomes
    // 190 below, within 30 of upside down.
    double r = std::fmod(car.chassis->rotation(), 360);
    if (r < 0) r += 360;
    EXPECT_NEAR(r, 180, 30);
    EXPECT_LT(car.chassis->position().y, 400);
}

TEST(PhysicsWorld, SameInputsGiveBitIdenticalResults) {
    // Each call builds its world, ground, car and boxes afresh, so nothing carries over from the
    // first run to the second.
    auto race = [] {
        World world(0, 30);
        // 401 points, 20 pixels apart, make hills from x = -1000 to 7000 with heights between 360
        // and 440.
        Polygon hills;
        for (int i = 0; i <= 400; ++i)
            hills.push_back({i * 20.0 - 1000, 400 + 40 * std::sin(i * 0.2)});
        BodyDef ground;
        ground.type = BodyType::Static;
        ground.fixtures = {{Shape::chain(hills, false), 1, 10, 0, false, {}}};
        world.createBody(ground);
        ToyCar car = buildToyCar(world, 0, 250);
        std::vector<std::shared_ptr<Body>> boxes;
        for (int i = 0; i < 5; ++i)
            boxes.push_back(dropBox(world, 300 + i * 50, 100 - i * 30, 20));
        car.drive(+1);
        for (int i = 0; i < 600; ++i) {
            // An upward kick at a fixed step, so the comparison also covers a push made in the
            // middle of a run.
            if (i == 200) car.chassis->applyLinearImpulse(0, -300);
            world.step();
        }
        // Three car bodies with three values and five boxes with two give 19 numbers.
        std::vector<double> out;
        for (auto* b : {car.chassis.get(), car.frontWheel.get(), car.rearWheel.get()}) {
            out.push_back(b->position().x);
            out.push_back(b->position().y);
            out.push_back(b->rotation());
        }
        for (auto& b : boxes) {
            out.push_back(b->position().x);
            out.push_back(b->position().y);
        }
        return out;
    };
    std::vector<double> first = race(), second = race();
    ASSERT_EQ(first.size(), second.size());
    // Comparing bytes is stricter than comparing values: even 0 and -0 would differ. The sizes are
    // asserted first because both buffers are read to the length of the first.
    EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size() * sizeof(double)), 0);
    // Two runs in which nothing moved would also be identical, so the car must have travelled.
    EXPECT_GT(first[0], 1000); // the car got somewhere
}

TEST(PhysicsWorld, StaticBodiesPastTheFirstThousandsStillHoldWhereTheyStand) {
    struct Case {
        const char* name;
        Shape shape;
        double rotation;
    };
    // All four shapes put their top at 290. The third is 20 wide and 400 tall; turned by 90
    // degrees it lies flat, 10 above and below the body, and its offset of 50 moves sideways, so
    // it spans x from -150 to 250 and still lies under the box.
    for (const Case& c : {Case{"box", Shape::box(400, 20), 0}, Case{"box turned over", Shape::box(400, 20), 180},
                          Case{"box off its origin, turned", Shape::box(20, 400, {0, 50}), 90},
                          Case{"line", Shape::chain({{-200, -10}, {0, -10}, {200, -10}}, false), 0}}) {
        SCOPED_TRACE(c.name);
        World world(0, 30);
        // The sensors run from x = -100000 to -10030, far from the box, so they add to the number
        // of static bodies without touching anything.
        for (int i = 0; i < 3000; ++i) // a large level's far-away ground
            staticSensor(world, -100000 + 30 * i, 0, 20, 20);
        BodyDef def;
        def.type = BodyType::Static;
        def.x = 100;
        def.y = 300;
        def.rotation = c.rotation;
        FixtureDef f;
        f.shape = c.shape;
        def.fixtures = {f};
        auto ground = world.createBody(def);
        int touches = 0;
        // The comparison adds 1 for a Began and 0 for an Ended.
        ground->onCollision = [&](const Collision& hit) { touches += hit.phase == Phase::Began; };
        // Read before the first step and with almost no slack, so the position and rotation given
        // must come back practically unchanged.
        EXPECT_NEAR(ground->position().x, 100, 1e-9);
        EXPECT_NEAR(ground->rotation(), c.rotation, 1e-9);
        auto box = dropBox(world, 100, 100);
        run(world, 180);
        const double top = 290; // the ground's top, however it is made
        EXPECT_NEAR(box->position().y, top - 20, 1.5);
        EXPECT_GE(touches, 1);
        // Moved, the ground takes the box along; removed, it lets the box fall.
        ground->setPosition(100, 400);
        run(world, 180);
        // The top is now at 390, so the box falls again and settles at 370.
        EXPECT_NEAR(box->position().y, top + 100 - 20, 1.5);
        ground->removeSelf();
        run(world, 30);
        // Nothing lies below any more. Half a second of fall from 370 is about 112 pixels, well
        // past 390.
        EXPECT_GT(box->position().y, top + 100);
        // The 3000 sensors and the box remain; the removed ground no longer counts.
        EXPECT_EQ(world.bodyCount(), 3001u);
    }
}
