/*
 * Checks the hooks that join the race to the level-map loader. The fixture installs them once per
 * test; one test then loads a packaged level through the installed loader and extends it with a
 * race context, and the other lets a terrain zone act on a real car-part record. The hooks are
 * global state, so each test has to leave them cleared.
 */
#include "Classes/Manager.hpp"
#include "Classes/Race/PlankMapRace.hpp"
#include "Classes/Race/RaceMap.hpp"
#include "Classes/car.hpp"
#include "Classes/com/fernhollow/plankmap.hpp"
#include "Classes/finish.hpp"
#include "game/Classes/GameTestEnv.hpp"
#include "game/Classes/com/fernhollow/MapTestSupport.hpp"
#include "platform/fs/Files.hpp"

#include <gtest/gtest.h>

using nlohmann::json;
namespace phys = platform::physics;

namespace {
class RaceHooksTest : public game::test::GameTest {
  protected:
    void SetUp() override {
        GameTest::SetUp();
        game::race::installPlankMap();
    }
    // These hooks outlive the fixture, so each is reset here before the base class tears down; a
    // later test would otherwise run with them still installed.
    void TearDown() override {
        game::race::setMapLoader({});
        game::setTouchReader({});
        game::setBuiltInShapes({});
        plankmap::setCarPartReader({});
        plankmap::registerModule("finish", {});
        GameTest::TearDown();
    }
};
} // namespace

TEST_F(RaceHooksTest, TheRaceLoadsAPackagedLevelThroughItsMapLoader) {
    maptest::CapturedWarnings warnings;
    auto file = platform::fs::resourceDir() / "Resource/se.quorvel.trundlewop/Levels/world2.json";
    json level = json::parse(*platform::fs::readFile(file));
    game::race::RaceContext race;
    phys::World world(0, 30);
    race.world = &world;
    game::levelId = 2;
    ASSERT_TRUE(game::race::mapLoader());
    auto load = game::race::mapLoader()(level, "Resource", "se.quorvel.trundlewop", world);
    ASSERT_NE(load.map, nullptr) << load.error;
    auto group = load.map->group();
    auto player = load.map->findLayerChildIndex("Player");
    ASSERT_TRUE(player);
    EXPECT_EQ(group->child(*player)->name, "Player"); // the index the race inserts the cars at
    EXPECT_NE(load.map->findObject("Car Start"), nullptr);
    EXPECT_LT(load.map->groundMinY(), load.map->groundMaxY());
    // The race context travels through `extend` to the finish module, which adds its line there.
    load.map->extend({"coin", "obstacles", "finish", "mockup", "ground", "terrain"}, race);
    EXPECT_EQ(race.finishLines.size(), 1u);
    EXPECT_EQ(warnings.all(), "");

    // With no "Car Start" the race loader returns no map and a reason, whereas plankmap itself
    // still returns a map marked as not playable.
    auto broken = game::race::mapLoader()(maptest::level({}, false), "Resource", "pack", world);
    EXPECT_EQ(broken.map, nullptr);
    EXPECT_NE(broken.error, "");
}

TEST_F(RaceHooksTest, MapObjectsKnowTheCarsOwnPartRecords) {
    phys::World world(0, 0);
    json zone = {{"name", "mud"},
                 {"type", "terrain"},
                 {"x", 0},
                 {"y", 0},
                 {"width", 100},
                 {"height", 100},
                 {"properties", {{"terrainType", "mud"}}}};
    auto level =
        plankmap::newMap(maptest::level({{"Objects", json::array({zone})}}), "Resource", "pack", 1, &world);
    level.map->extend({"terrain"});
    // The test sets no car-part reader, so the zone can recognise this record only through the
    // hooks installed in SetUp.
    auto wheel = std::make_shared<game::CarPartRecord>();
    wheel->id = "wheel";
    phys::BodyDef def;
    def.x = 50;
    def.y = 50;
    def.fixtures = {phys::FixtureDef{}};
    def.fixtures[0].shape = phys::Shape::circle(10);
    def.userData = wheel;
    auto body = world.createBody(def);
    world.step();
    EXPECT_EQ(wheel->terrain, "mud");
    // Moving the body changes nothing by itself: the next step ends the contact, and that restores
    // the terrain.
    body->setPosition(500, 50);
    world.step();
    EXPECT_EQ(wheel->terrain, "default");
}
