// Damaged level files: the loader, the map objects and the physics world behind them must give a map
// (empty when the file is beyond use) and warnings, never a crash, whatever the file holds.
#include "Classes/com/fernhollow/LevelFormat.hpp"
#include "Classes/com/fernhollow/plankmap.hpp"
#include "game/Classes/GameTestEnv.hpp"
#include "game/Classes/com/fernhollow/MapTestSupport.hpp"
#include "platform/Fuzz/Mutator.hpp"
#include "platform/fs/Files.hpp"

#include <fstream>
#include <gtest/gtest.h>

using nlohmann::json;
namespace phys = platform::physics;

namespace {

class LevelFuzz : public game::test::GameTest {
  protected:
    // A packaged level cut down to a few objects per layer (the start and the finish always kept),
    // so that each damaged copy loads in a fraction of a millisecond.
    static std::string smallLevel(const std::string& pack, int number) {
        auto path = platform::fs::resourceDir() / "Resource" / pack / "Levels" /
                    ("world" + std::to_string(number) + ".json");
        auto text = platform::fs::readFile(path);
        EXPECT_TRUE(text) << path;
        json level = json::parse(text.value_or("{}"));
        for (auto& layer : level["layers"]) {
            if (!layer.contains("objects")) continue;
            json kept = json::array();
            const auto& objects = layer["objects"];
            const std::size_t stride = std::max<std::size_t>(1, objects.size() / 6);
            for (std::size_t i = 0; i < objects.size(); ++i) {
                const auto& o = objects[i];
                if (i % stride == 0 || o.value("name", "") == "Car Start" || o.value("type", "") == "finish")
                    kept.push_back(o);
            }
            layer["objects"] = kept;
        }
        return level.dump();
    }

    // Loads one damaged level as the race does and runs its world for a moment.
    void play(const std::string& text, int round) {
        const auto file = documents() / "fuzz.json";
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
        phys::World world(0, 30);
        plankmap::LevelMap level;
        ASSERT_NO_THROW(level = plankmap::loadMapFile(file, "Resource", "se.quorvel.trundlewop", 1, &world))
            << "round " << round;
        ASSERT_TRUE(level.map) << "round " << round;
        ASSERT_NO_THROW(level.map->extend({"coin", "obstacles", "finish", "mockup", "ground", "terrain"}))
            << "round " << round;
        ASSERT_NO_THROW(level.map->sort()) << "round " << round;
        (void)level.map->findObject("Car Start");
        (void)level.map->findLayerChildIndex("Player");
        for (int i = 0; i < 3; ++i)
            world.step();
    }
};

TEST_F(LevelFuzz, DamagedLevelsGiveAMapOrAnEmptyOne) {
    maptest::installTestPartReader();
    const std::vector<std::string> seeds = {smallLevel("se.quorvel.trundlewop", 1),
                                            smallLevel("se.quorvel.trundlewop2", 5),
                                            maptest::level({{"Objects", json::array()}}).dump()};
    maptest::CapturedWarnings quiet; // thousands of warnings are expected; keep them off the console
    for (int round = 0; round < 2000; ++round) {
        play(fuzz::mutateText(seeds, 61, round), round);
        if (HasFatalFailure()) return;
    }
}

TEST_F(LevelFuzz, DamagedTilesetsGiveTilesOrAWarning) {
    const std::vector<std::string> xmlSeeds = {
        R"(<?xml version="1.0"?>
<tileset name="set" tilewidth="32" tileheight="16" tilecount="6" columns="3" margin="1" spacing="2">
 <image source="Images/Tiles/set.png" width="96" height="32"/>
</tileset>)",
        R"(<?xml version="1.0"?>
<tileset name="things" tilewidth="256" tileheight="320" tilecount="12" columns="0">
 <tile id="0"><image width="256" height="128" source="../../Images/Tiles/groundTop.png"/></tile>
 <tile id="5"><image width="256" height="256" source="../../Images/Tiles/ramp.png"/></tile>
</tileset>)"};
    maptest::CapturedWarnings quiet;
    for (int round = 0; round < 3000; ++round) {
        auto text = fuzz::mutateText(xmlSeeds, 71, round);
        plankmap::Tileset ts;
        ts.kind = plankmap::Tileset::Kind::External;
        ts.firstgid = 1;
        ts.source = "Tiles/set.tsx";
        bool ok = false;
        ASSERT_NO_THROW(ok = plankmap::readExternalTileset(ts, text)) << "round " << round;
        if (!ok) continue;
        EXPECT_GE(ts.lastId(), ts.firstgid) << "round " << round;
        for (int frame : {-1, 0, 1, 6, 2147483647})
            ASSERT_NO_THROW((void)plankmap::sheetFrame(ts, frame)) << "round " << round;
        std::vector<plankmap::Tileset> sets{ts};
        for (std::uint32_t id : {0u, 1u, ts.lastId(), 4294967295u})
            (void)plankmap::findTileset(sets, id);
    }
}

} // namespace
