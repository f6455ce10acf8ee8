/*
 * Builds small levels in memory and checks how gems, obstacles, ground, mockups and terrain react
 * to car parts. The JSON helpers describe the objects, build() creates the world, the race and the
 * map and runs the map-object modules over it, and part() adds bodies whose user data tells a
 * module what touched it. After that three things move separately: world->step() produces the
 * contacts, advance() runs the transitions, and timers().update() runs deferred work. Timers,
 * transitions and the car-part reader are shared by all tests, so the fixture clears them on both
 * sides.
 */
#include "Classes/Globals.hpp"
#include "Classes/Race/RaceContext.hpp"
#include "Classes/coin.hpp"
#include "Classes/com/fernhollow/plankmap.hpp"
#include "Classes/ground.hpp"
#include "Classes/mockup.hpp"
#include "Classes/obstacles.hpp"
#include "Classes/terrain.hpp"
#include "Configs/Physics/customShapes.hpp"
#include "game/Classes/GameTestEnv.hpp"
#include "game/Classes/com/fernhollow/MapTestSupport.hpp"
#include "platform/anim/Easing.hpp"
#include "platform/anim/Timer.hpp"
#include "platform/anim/Transition.hpp"
#include "platform/audio/RecordingAudio.hpp"

#include <gtest/gtest.h>

using nlohmann::json;
using namespace maptest;
namespace phys = platform::physics;

namespace {

// A tile's y is its bottom edge: a 44 by 44 gem at (200, 222) has its centre at (222, 200), which
// is where the tests put the car parts.
json tile(const std::string& name, const std::string& type, std::uint32_t gid, double x, double y, double w,
          double h, json props = json::array()) {
    return {{"name", name}, {"type", type}, {"gid", gid},    {"x", x},          {"y", y},
            {"width", w},   {"height", h},  {"rotation", 0}, {"visible", true}, {"properties", props}};
}
// Without a gid the object is a plain rectangle, and its y is the top edge: y 0 with height 100
// covers 0 to 100.
json rect(const std::string& name, const std::string& type, double x, double y, double w, double h,
          json props = json::array()) {
    json o = tile(name, type, 0, x, y, w, h, props);
    o.erase("gid");
    return o;
}
json prop(const std::string& name, json value) {
    return {{"name", name}, {"value", value}};
}

class MapObjectsTest : public game::test::GameTest {
  protected:
    void SetUp() override {
        GameTest::SetUp();
        installTestPartReader();
        platform::transitions().clear();
        platform::timers().clear();
    }
    void TearDown() override {
        // Pending timers and transitions are dropped while the map still exists, so none of them
        // can run on objects that are gone.
        platform::timers().clear();
        plankmap::setCarPartReader({});
        platform::transitions().clear();
        map.reset();
        GameTest::TearDown();
    }

    /// Builds a level of these objects in one layer and hands them to the map-object modules.
    void build(json objects, int levelId = 1, double gravity = 0) {
        // Replaced before the race, so on a second build() the old world dies while the race its
        // bodies point into is still there.
        world = std::make_unique<phys::World>(0, gravity);
        race = std::make_unique<game::race::RaceContext>();
        race->world = world.get();
        auto level = plankmap::newMap(maptest::level({{"Objects", std::move(objects)}}), "Resource", "pack",
                                      levelId, world.get());
        map = level.map;
        // Must be set before extend(), since the obstacles enter themselves in race->obstacles
        // while they are created.
        map->race = race.get();
        map->extend({"coin", "obstacles", "mockup", "ground", "terrain"});
    }

    /// A car part's body: a chassis box or a wheel circle centred at (x, y).
    std::shared_ptr<phys::Body> part(const std::string& id, bool isPlayer, double x, double y,
                                     std::shared_ptr<TestPart>* record = nullptr) {
        auto rec = std::make_shared<TestPart>();
        rec->id = id;
        rec->isPlayer = isPlayer;
        phys::BodyDef def;
        def.type = phys::BodyType::Dynamic;
        def.x = x;
        def.y = y;
        phys::FixtureDef f;
        // Any id other than "wheel" gets the chassis box.
        f.shape = id == "wheel" ? phys::Shape::circle(10) : phys::Shape::box(40, 20);
        def.fixtures = {f};
        def.userData = rec;
        // Hands the record back so a test can read what a module wrote into it, such as the
        // terrain.
        if (record) *record = rec;
        return world->createBody(def);
    }

    // Moves only the clock and the transitions. Physics and timers stand still until a test steps
    // or updates them.
    void advance(double ms) {
        platform::clock().advance(ms);
        platform::transitions().update();
    }

    // Matches any part of the path, so "coin.mp3" also counts "redcoin.mp3"; the lowest accepted
    // channel narrows it down.
    int plays(const std::string& file, int fromChannel) const {
        int n = 0;
        for (auto& p : audio->plays())
            if (p.path.find(file) != std::string::npos && p.channel >= fromChannel) ++n;
        return n;
    }

    std::unique_ptr<game::race::RaceContext> race; // outlives the world: its bodies point into it
    std::unique_ptr<phys::World> world;
    std::shared_ptr<plankmap::Map> map;
    game::test::RecordingAudioScope audio{true};
};

} // namespace

// Two parts of one car begin contact in the same step, so the gem must be marked as taken at the
// first contact: gems goes from 4 to 5, not 6.
TEST_F(MapObjectsTest, ChassisAndWheelOfThePlayerTouchingABlueGemInOneStepCountOnce) {
    build(json::array({tile("gem", "coin", kBlueGem, 200, 222, 44, 44)}));
    game::gems = 4;
    auto gem = map->findObject("gem");
    auto gemBody = plankmap::mapRecord(*gem)->body.lock();
    ASSERT_TRUE(gemBody && gemBody->isSensor(0));
    int heard = 0; // the car's own handlers still hear the gem (the red-gem burst relies on it)
    for (auto body : {part("car1", true, 222, 200), part("wheel", true, 222, 205)})
        body->onCollision = [&heard](const phys::Collision& c) {
            auto* rec = plankmap::mapRecord(c.other);
            if (c.phase == phys::Phase::Began && rec && rec->type == "coin") ++heard;
        };
    world->step();
    EXPECT_EQ(game::gems, 5);
    EXPECT_EQ(heard, 2);
    EXPECT_EQ(plays("coin.mp3", 5), 1);
    EXPECT_TRUE(gem->removed());
    // The gem's display object is gone right after the contact, while its body is checked only
    // once the timers have run. The further step shows that the parts still lying there collect
    // nothing more.
    platform::timers().update();
    EXPECT_TRUE(gemBody->removed());
    EXPECT_EQ(map->findObject("gem"), nullptr);
    world->step();
    EXPECT_EQ(game::gems, 5);
}

TEST_F(MapObjectsTest, AGemBobsDownFromTenPixelsAboveItsPlaceEverySecondForever) {
    build(json::array({tile("gem", "coin", kBlueGem, 200, 222, 44, 44)}));
    auto gem = map->findObject("gem");
    double rest = plankmap::mapRecord(*gem)->_y;
    EXPECT_DOUBLE_EQ(rest, 200);
    EXPECT_DOUBLE_EQ(gem->y, rest - 10);
    // Each cycle starts at 190, ten above the resting 200, and bounces down over 1000 ms. At the
    // full second the loop has already restarted, so y reads 190 and not 200.
    for (int cycle = 0; cycle < 3; ++cycle) {
        advance(500);
        EXPECT_NEAR(gem->y, rest - 10 + 10 * platform::easing::outBounce(0.5), 1e-9) << cycle;
        advance(500);
        EXPECT_NEAR(gem->y, rest - 10, 1e-9) << cycle; // back at its place, and straight up again
    }
}

TEST_F(MapObjectsTest, AnAiCarOrAnythingElseTouchingAGemDoesNothing) {
    build(json::array({tile("gem", "coin", kBlueGem, 200, 222, 44, 44)}));
    part("car2", false, 222, 200);
    part("wheel", false, 222, 205);
    // Has the player flag but not a car part's id, so the flag alone must not be enough to collect
    // a gem.
    auto ghost = std::make_shared<TestPart>(); // a body of another kind: no car-part id
    ghost->id = "ghost";
    ghost->isPlayer = true;
    phys::BodyDef def;
    def.x = 222;
    def.y = 200;
    def.fixtures = {phys::FixtureDef{}};
    def.fixtures[0].shape = phys::Shape::box(10, 10);
    def.userData = ghost;
    world->createBody(def);
    for (int i = 0; i < 5; ++i)
        world->step();
    EXPECT_EQ(game::gems, 0);
    EXPECT_FALSE(map->findObject("gem")->removed());
    EXPECT_TRUE(audio->plays().empty());
}

TEST_F(MapObjectsTest, ARedGemIsRecordedInAProgressRecordMadeWhenMissingAndNotPlacedAgain) {
    json gems = json::array();
    // The gems stand 300 apart, which puts the centre of red3 at 900 + 22 = 922, where the wheel
    // is placed.
    for (int i = 1; i <= 3; ++i)
        gems.push_back(tile("red" + std::to_string(i), "coin", kRedGem, i * 300, 222, 44, 44,
                            json::array({prop("isRed", true)})));
    build(gems, 6);
    // Red gems are numbered from 1 in map order, so red3 sets index 2 of the progress array. It is
    // worth 10 where a blue gem is worth 1.
    EXPECT_EQ(plankmap::mapRecord(*map->findObject("red3"))->gemID, 3);
    part("wheel", true, 922, 200);
    world->step();
    EXPECT_EQ(game::gems, 10);
    EXPECT_EQ(plays("redcoin.mp3", 6), 1);
    auto& progress = game::carLevelProgress.at("pack").at("6");
    EXPECT_EQ(progress.gem, (std::array<bool, 5>{false, false, true, false, false}));
    EXPECT_EQ(progress.car, "firetruck"); // a fresh record otherwise
    // The progress record outlives the map. Building the same level again therefore leaves out the
    // collected gem and places the others.
    build(gems, 6);
    EXPECT_EQ(map->findObject("red3"), nullptr);
    EXPECT_NE(map->findObject("red2"), nullptr);
}

TEST_F(MapObjectsTest, ObstacleFadesAfterItsDelayFromTheFirstTouchUnlessKept) {
    build(json::array({tile("quick", "obstacles", kBox, 0, 64, 64, 64, json::array({prop("delay", 500)})),
                       tile("kept", "obstacles", kBox, 1000, 64, 64, 64, json::array({prop("keep", true)})),
                       tile("slow", "obstacles", kBox, 2000, 64, 64, 64)}));
    auto quick = map->findObject("quick"), kept = map->findObject("kept"), slow = map->findObject("slow");
    EXPECT_TRUE(plankmap::mapRecord(*quick)->isGround);
    EXPECT_EQ(race->obstacles.size(), 3u);
    // Twice quick's delay passes without a touch, which shows that the countdown starts at the
    // contact and not when the object is created.
    advance(1000); // no touch yet: nothing fades
    EXPECT_DOUBLE_EQ(quick->alpha, 1);
    part("car2", false, 32, 32); // an AI car counts as well
    part("wheel", true, 1032, 32);
    part("wheel", false, 2032, 32);
    world->step();
    // The fade runs across the delay itself: 250 of 500 ms leaves alpha at 0.5, and at 501 ms the
    // object and its body are gone.
    advance(250);
    EXPECT_NEAR(quick->alpha, 0.5, 1e-9);
    EXPECT_FALSE(quick->removed());
    advance(251);
    EXPECT_TRUE(quick->removed());
    EXPECT_EQ(plankmap::mapRecord(*quick)->body.lock(), nullptr);
    EXPECT_FALSE(slow->removed()); // the default delay is 3000 ms
    // Brings the time since the touch to 250 + 251 + 2500 = 3001 ms, just past the default delay.
    advance(2500);
    EXPECT_TRUE(slow->removed());
    advance(60000);
    EXPECT_DOUBLE_EQ(kept->alpha, 1);
    EXPECT_FALSE(kept->removed());
}

// The floor has bounce 0, so any rebound comes from the box. It falls from y 100 to the floor at
// 300.
TEST_F(MapObjectsTest, ObstaclesBounceOnlyInLevelEight) {
    auto rebound = [&](int levelId) {
        build(json::array({tile("box", "obstacles", kBox, 0, 100, 64, 64),
                           rect("floor", "", -500, 300, 1200, 50,
                                json::array({prop("bodyType", "static"), prop("bounce", 0)}))}),
              levelId, 30);
        auto body = plankmap::mapRecord(*map->findObject("box"))->body.lock();
        double up = 0;
        for (int i = 0; i < 120; ++i) {
            world->step();
            // Upward is negative y, so this keeps the highest rising speed. The checks leave a
            // wide gap, above 200 against below 20, so slight movement on settling does not
            // matter.
            up = std::max(up, -body->linearVelocity().y);
        }
        return up;
    };
    EXPECT_GT(rebound(8), 200);
    EXPECT_LT(rebound(1), 20);
}

TEST_F(MapObjectsTest, StopPhysicsHaltsSlidingObstaclesWhichThenFallAgain) {
    // Built without gravity, so any speed left after stopPhysics() could only be the slide itself.
    build(json::array({tile("box", "obstacles", kBox, 0, 100, 64, 64)}));
    auto box = map->findObject("box");
    auto body = plankmap::mapRecord(*box)->body.lock();
    body->setLinearVelocity(300, 0);
    world->step();
    EXPECT_GT(box->x, 32);
    game::obstacles::stopPhysics(*race);
    EXPECT_EQ(body->linearVelocity(), (phys::Vec2{0, 0}));
    // The list is emptied as well, so a second call finds nothing to stop.
    EXPECT_EQ(race->obstacles.size(), 0u);
    // With gravity on the box must speed up again: stopping clears its velocity but leaves the
    // body dynamic.
    world->setGravity(0, 30);
    world->step();
    EXPECT_GT(body->linearVelocity().y, 0);
    game::obstacles::stopPhysics(*race); // an empty list: nothing to do
}

// Mud covers x 0 to 200 and water 100 to 300. The last area entered wins, and leaving any area
// resets to default without looking at what the wheel still touches. At 250 it has left mud but is
// still in water, and reads default; back at 150 it enters mud again and reads mud.
TEST_F(MapObjectsTest, TerrainSetsTheWheelsTerrainAndLeavingOneOfTwoResetsIt) {
    build(json::array(
        {rect("mud", "terrain", 0, 0, 200, 100, json::array({prop("terrainType", "mud")})),
         rect("water", "terrain", 100, 0, 200, 100, json::array({prop("terrainType", "water")}))}));
    EXPECT_FALSE(map->findObject("mud")->isVisible);
    std::shared_ptr<TestPart> wheel, chassis;
    auto w = part("wheel", false, 50, 50, &wheel);
    auto c = part("car1", true, 50, 50, &chassis);
    struct Step {
        double x;
        const char* terrain;
    } steps[] = {{50, "mud"}, {150, "water"}, {250, "default"}, {150, "mud"}, {500, "default"}};
    for (auto& s : steps) {
        w->setPosition(s.x, 50);
        world->step();
        EXPECT_EQ(wheel->terrain, s.terrain) << s.x;
    }
    // The chassis began inside the mud too, but only wheels take on a terrain.
    EXPECT_EQ(chassis->terrain, "default");
}

TEST_F(MapObjectsTest, GroundMockupsAndTheirBodies) {
    // The stretching lines are logged below the default level, so the threshold has to come down
    // for logged() to see them.
    game::LOGGER.setLogLevel(game::LogLevel::Dump);
    CapturedWarnings warnings;
    json bump =
        rect("bump", "mockup", 500, 0, 80, 80, json::array({prop("elipse", true), prop("radius", 40)}));
    bump["ellipse"] = true;
    // The top bit of the gid mirrors the tile, and the logged id keeps it: 2147483648 + 6 =
    // 2147483654. The ramp is drawn 416 wide against a design width of 208, a stretch of 2. The
    // hill has its design size and logs nothing.
    build(json::array(
        {tile("strip", "ground", kGround, 0, 64, 256, 64),
         tile("ramp", "ground", kRamp | 0x80000000u, 1000, 400, 416, 96,
              json::array({prop("peName", "ramp")})),
         tile("hill", "ground", kHill, 2000, 400, 176, 80, json::array({prop("peName", "hill")})),
         tile("odd", "ground", kGround, 3000, 400, 64, 64, json::array({prop("peName", "volcano")})), bump,
         rect("plain", "mockup", 700, 0, 10, 10)}));
    for (const char* name : {"strip", "ramp", "hill", "odd", "bump", "plain"}) {
        auto* rec = plankmap::mapRecord(*map->findObject(name));
        EXPECT_TRUE(rec->isGround) << name;
        // Every object counts as ground, but the mockup without physics properties gets no body.
        // The unknown shape name only warns, and that tile still has one.
        EXPECT_EQ(rec->body.lock() != nullptr, std::string(name) != "plain") << name;
        if (auto b = rec->body.lock()) {
            // The object and its body must share one record, so a collision handler that sees only
            // the body finds the same data.
            EXPECT_EQ(plankmap::mapRecord(*b), rec);
        }
    }
    EXPECT_EQ(map->findObject("hill")->yScale, 1);
    EXPECT_TRUE(logged("stretching ramp, id: 2147483654, stretch: 416/208,96/96"));
    EXPECT_FALSE(logged("stretching hill"));
    EXPECT_TRUE(warnings.has("no shape for peName volcano"));
}

TEST_F(MapObjectsTest, RampFlippedAndStretchedNegatesAndDoublesEveryX) {
    auto design = game::customShapes::physicsData(1).get("ramp");
    auto shaped = game::ground::shapedFixtures("ramp", kRamp | 0x80000000u, 416, 96);
    ASSERT_EQ(shaped.size(), design.size());
    for (std::size_t f = 0; f < design.size(); ++f) {
        ASSERT_EQ(shaped[f].shape.size(), design[f].shape.size());
        // Shapes are flat lists of x, y pairs, hence the step of 2. Mirroring negates x and the
        // width 416 / 208 doubles it, while y and friction stay as designed.
        for (std::size_t i = 0; i < design[f].shape.size(); i += 2) {
            EXPECT_DOUBLE_EQ(shaped[f].shape[i], -2 * design[f].shape[i]);
            EXPECT_DOUBLE_EQ(shaped[f].shape[i + 1], design[f].shape[i + 1]);
        }
        EXPECT_DOUBLE_EQ(shaped[f].friction, design[f].friction);
    }
    // The second-highest bit flips y, and the height 160 against 80 doubles it, so y is multiplied
    // by -2. The third bit is set as well and changes nothing here.
    auto upsideDown = game::ground::shapedFixtures("hill", kHill | 0x40000000u | 0x20000000u, 176, 160);
    auto hill = game::customShapes::physicsData(1).get("hill");
    EXPECT_DOUBLE_EQ(upsideDown[0].shape[0], hill[0].shape[0]);
    EXPECT_DOUBLE_EQ(upsideDown[0].shape[1], -2 * hill[0].shape[1]);
    // An unknown name gives an empty list and no error, so callers have to check for it.
    EXPECT_TRUE(game::ground::shapedFixtures("volcano", 0, 10, 10).empty());
    game::LOGGER.setLogLevel(game::LogLevel::Dump);
    // The size is logged with all its digits, not rounded to the six that C++ streams print by
    // default.
    game::ground::shapedFixtures("hill", kHill, 352.1234567, 80);
    EXPECT_TRUE(logged("stretching hill, id: 7, stretch: 352.1234567/176,80/80"));
}

// Each module returns null and logs one error for a missing object, so five calls give exactly
// five equal lines. The map itself is valid, only empty.
TEST_F(MapObjectsTest, ModulesRefuseAMissingObject) {
    build(json::array());
    CapturedWarnings errors;
    EXPECT_EQ(game::coin::create(nullptr, *map), nullptr);
    EXPECT_EQ(game::ground::create(nullptr, *map), nullptr);
    EXPECT_EQ(game::mockup::create(nullptr, *map), nullptr);
    EXPECT_EQ(game::obstacles::create(nullptr, *map), nullptr);
    EXPECT_EQ(game::terrain::create(nullptr, *map), nullptr);
    EXPECT_EQ(errors.lines, std::vector<std::string>(5, "Game: ERROR: Expected display object"));
}
