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

// Cuts packaged levels down to small seeds, damages them and takes each through loading,
// extending, sorting and a few physics steps. The tileset tests go below the level loader and call
// its parsing functions directly, so that damaged lists, ids and sizes reach them without a whole
// map around them. `play` uses fatal assertions, so the loop that calls it checks for a failure
// after each round. The last test pins exact results for ids and sizes at the edge of their number
// ranges.
class LevelFuzz : public game::test::GameTest {
  protected:
    // A packaged level cut down to a few objects per layer (the start and the finish always kept),
    // so that each damaged copy loads in a fraction of a millisecond.
    static std::string smallLevel(const std::string& pack, int number) {
        auto path = platform::fs::resourceDir() / "Resource" / pack / "Levels" /
                    ("world" + std::to_string(number) + ".json");
        auto text = platform::fs::readFile(path);
        EXPECT_TRUE(text) << path;
        // A missing file is reported but does not stop here: "{}" takes its place,
        // `level["layers"]` then becomes null, and the loop over it does nothing.
        json level = json::parse(text.value_or("{}"));
        for (auto& layer : level["layers"]) {
            if (!layer.contains("objects")) continue;
            json kept = json::array();
            const auto& objects = layer["objects"];
            // At least 1, since fewer than six objects would give 0 and a division by zero in the
            // modulo below. Five objects are all kept; twenty give a stride of 3 and keep 0, 3, 6,
            // 9, 12, 15 and 18.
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
        // Declared before `level` so that it is destroyed after it: the map is loaded into this
        // world by pointer and must not outlive it.
        phys::World world(0, 30);
        plankmap::LevelMap level;
        ASSERT_NO_THROW(level = plankmap::loadMapFile(file, "Resource", "se.quorvel.trundlewop", 1, &world))
            << "round " << round;
        // Holds for a file beyond use as well: the caller gets an empty map, not a null one, so
        // the calls below need no further check.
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
    // Two packaged levels and one with an empty object layer. `play` passes the same pack name and
    // level number for all three, so the seeds differ in the file's content alone.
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
    // The two shapes a tileset can have: one sheet of 3 columns and 2 rows for 6 tiles, and a set
    // with 0 columns where each tile names its own image. The second lists ids 0 and 5 although it
    // counts 12 tiles, so gaps are normal.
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
        // Gives 1, 2147483648 and 4294967295 in turn. With the last one, any tile after the first
        // would lie past the end of the 32-bit id range.
        ts.firstgid = 1 + static_cast<std::uint32_t>(round % 3) * 2147483647u;
        ts.source = "Tiles/set.tsx";
        bool ok = false;
        ASSERT_NO_THROW(ok = plankmap::readExternalTileset(ts, text)) << "round " << round;
        if (!ok) continue;
        EXPECT_GE(ts.lastId(), ts.firstgid) << "round " << round;
        // Frames below the first, inside the sheet and far past its end, as a damaged map may ask
        // for any number.
        for (int frame : {-1, 0, 1, 6, 2147483647})
            ASSERT_NO_THROW((void)plankmap::sheetFrame(ts, frame)) << "round " << round;
        std::vector<plankmap::Tileset> sets{ts};
        // With a high `firstgid`, 0 and 1 lie below the set, so the lookup also runs for ids that
        // belong to no tileset.
        for (std::uint32_t id : {0u, 1u, ts.lastId(), 4294967295u})
            (void)plankmap::findTileset(sets, id);
    }
}

TEST_F(LevelFuzz, DamagedTilesetListsAndPropertiesAreSkipped) {
    // One set with an image per tile, one with a single sheet and one that points to another file.
    // Their ids join up: 1 + 12 is 13 and 13 + 6 is 19. The "gid" is 2^31 + 13, the top bit set on
    // the first id of the second set.
    const json seed = json::parse(R"({"tilesets": [
        {"firstgid":1,"columns":0,"tilecount":12,"tilewidth":256,"tileheight":320,
         "tiles":[{"id":0,"image":"../../Images/Tiles/groundTop.png"},{"id":5,"image":"../../Images/Tiles/ramp.png"}]},
        {"firstgid":13,"columns":3,"tilecount":6,"tilewidth":32,"tileheight":16,"image":"Images/Tiles/set.png",
         "imagewidth":96,"imageheight":32,"margin":0,"spacing":0},
        {"firstgid":19,"source":"Tiles/set.tsx"}],
        "properties": [{"name":"theme","type":"string","value":"snow"},{"name":"world","value":"ice"}],
        "color": "#80ff0000", "gid": 2147483661})");
    maptest::CapturedWarnings quiet;
    for (int round = 0; round < 3000; ++round) {
        // A generator of its own for each round, seeded from the round number, so one round can be
        // repeated without running those before it.
        std::mt19937_64 rng(81 * 1000003u + static_cast<std::uint64_t>(round));
        json doc = fuzz::mutateJson(seed, rng);
        if (!doc.is_object()) continue;
        // A null value stands in for a member that the damage removed or renamed, so the parsers
        // are also given null.
        const json none;
        const json& tilesets = doc.contains("tilesets") ? doc["tilesets"] : none;
        const json& properties = doc.contains("properties") ? doc["properties"] : none;
        std::vector<plankmap::Tileset> sets;
        ASSERT_NO_THROW(sets = plankmap::parseTilesets(tilesets)) << "round " << round;
        for (const auto& ts : sets) {
            EXPECT_GE(ts.lastId(), ts.firstgid) << "round " << round;
            ASSERT_NO_THROW((void)plankmap::sheetFrame(ts, 1 + round % 7)) << "round " << round;
        }
        ASSERT_NO_THROW((void)plankmap::normaliseProperties(properties)) << "round " << round;
        ASSERT_NO_THROW((void)plankmap::mapProperty(properties, "theme", "grass")) << "round " << round;
        ASSERT_NO_THROW((void)plankmap::parseColor(doc.contains("color") ? doc["color"] : none));
        ASSERT_NO_THROW((void)plankmap::splitGid(doc.contains("gid") ? doc["gid"] : none));
        for (const auto& s : sets)
            if (!s.tiles.empty()) (void)plankmap::remapTilePath(s.tiles.begin()->second, "snow");
    }
}

// Found by the runs above: a tileset whose "image" is not a text threw out of the loader, a firstgid near
// the top of the id range wrapped `lastId` below it, and huge sheet sizes overflowed the frame sums.
TEST_F(LevelFuzz, TilesetEdgesFoundByDamagedLevels) {
    maptest::CapturedWarnings quiet;
    std::vector<plankmap::Tileset> sets;
    ASSERT_NO_THROW(sets = plankmap::parseTilesets(json::parse(R"([
        {"firstgid":1,"image":["x"],"columns":2,"tilecount":4,"tilewidth":8,"tileheight":8},
        {"firstgid":4294967295,"columns":1,"tilecount":5,"tilewidth":8,"tileheight":8,"image":"a.png"},
        {"firstgid":4294967290,"tiles":[{"id":4000000000,"image":"b.png"}]}])")));
    ASSERT_EQ(sets.size(), 3u);
    // An "image" of the wrong type is read as an empty text, and the set itself stays in the list.
    EXPECT_EQ(sets[0].image, "");
    // 4294967295 + 5 - 1 would wrap to 3 in 32 bits; the last id has to stop at the top of the
    // range.
    EXPECT_EQ(sets[1].lastId(), 4294967295u);
    // Here the highest tile id decides: 4294967290 + 4000000000 would wrap to 3999999994, below
    // `firstgid`.
    EXPECT_EQ(sets[2].lastId(), 4294967295u);
    // Sets 1 and 2 both reach the top id; the one with the higher `firstgid` is the answer.
    EXPECT_EQ(plankmap::findTileset(sets, 4294967295u), 1u);

    plankmap::Tileset huge;
    huge.columns = 3;
    huge.tilecount = 9;
    // The left edge of the third column, margin plus two widths and two spacings, would be
    // 4999999995, past the int limit of 2147483647.
    huge.tilewidth = huge.tileheight = huge.spacing = huge.margin = 999999999;
    for (int frame = 1; frame <= 9; ++frame) {
        auto r = plankmap::sheetFrame(huge, frame);
        // A frame may be refused, but one that is given must not have a negative x, which is how a
        // wrapped sum would show.
        if (r) {
            EXPECT_GE(r->x, 0) << frame;
        }
    }
    EXPECT_FALSE(plankmap::sheetFrame(huge, 9));
    // Reads into the same object. The negative image width and the height beyond int do not make
    // the tileset unreadable.
    ASSERT_TRUE(plankmap::readExternalTileset(huge, R"(<tileset tilewidth="2147483647" tileheight="2147483647"
        tilecount="2147483647" columns="2"><image source="s.png" width="-5" height="99999999999"/></tileset>)"));
    EXPECT_NO_THROW((void)plankmap::sheetFrame(huge, 2147483647));
}

} // namespace
