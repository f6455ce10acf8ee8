/*
 * Loads level maps and checks the display tree, the object records, the physics bodies and the
 * warnings that come out. Most tests build JSON with the small helpers here, wrap it with `level`,
 * and pass it to `newMap`; the packaged and broken levels go through `loadMapFile` instead.
 * Results are then looked up by name or by layer, and `mapRecord` leads from a display object to
 * its fields and its body. A null world loads the map for drawing alone. A warning capture has to
 * be created before the load, because the messages are sent while the map is built.
 */
#include "Classes/com/fernhollow/plankmap.hpp"

#include "Classes/Globals.hpp"
#include "game/Classes/GameTestEnv.hpp"
#include "game/Classes/com/fernhollow/MapTestSupport.hpp"
#include "platform/display/DisplayTestSupport.hpp"
#include "platform/display/Image.hpp"
#include "platform/display/Shapes.hpp"
#include "platform/fs/Files.hpp"

#include <fstream>
#include <gtest/gtest.h>

using nlohmann::json;
using namespace maptest;
namespace phys = platform::physics;

namespace {
// Adds nothing to the base fixture, which supplies `dataDir`, but gives these tests a suite name
// of their own.
class MapTest : public game::test::GameTest {};
} // namespace

TEST_F(MapTest, EveryPackagedLevelOfBothPacksLoadsWithoutAWarning) {
    int levels = 0;
    for (const char* pack : {"se.quorvel.trundlewop", "se.quorvel.trundlewop2"}) {
        auto dir = platform::fs::resourceDir() / "Resource" / pack / "Levels";
        for (const auto& file : platform::fs::listDirectory(dir)) {
            // The number is read from behind the five letters of "world", and `stoi` stops at the
            // dot: world12.json gives 12. Other files have to be skipped, as `stoi` throws when it
            // finds no digits.
            if (file.rfind("world", 0) != 0) continue;
            CapturedWarnings warnings;
            // Declared before the level, so the world is destroyed after the map whose bodies live
            // in it.
            phys::World world(0, 30);
            int id = std::stoi(file.substr(5));
            auto level = plankmap::loadMapFile(dir / file, "Resource", pack, id, &world);
            level.map->extend({"coin", "obstacles", "mockup", "ground", "terrain"});
            EXPECT_TRUE(level.playable) << file;
            EXPECT_EQ(warnings.all(), "") << pack << "/" << file;
            EXPECT_FALSE(level.map->listTypes({"coin"}).empty()) << file;
            EXPECT_LT(level.groundSpan.min, level.groundSpan.max) << file;
            EXPECT_GT(world.bodyCount(), 20u) << file;
            // Every tile object shows its picture: none stands in as the red box.
            for (auto& layer : level.map->children())
                for (auto& o : static_cast<platform::Group&>(*layer).children())
                    if (plankmap::mapRecord(*o)->gid != 0) {
                        auto* img = dynamic_cast<platform::ImageObject*>(o.get());
                        ASSERT_TRUE(img && img->loaded()) << file << " " << o->name;
                    }
            ++levels;
        }
    }
    // The exact total keeps the test from passing on an empty or partly read folder. It has to
    // change whenever a packaged level is added or removed.
    EXPECT_EQ(levels, 16);
}

namespace {
// For a rectangle, x and y are the top-left corner. The properties default to an empty list, but a
// plain object works too.
json rect(const std::string& name, const std::string& type, double x, double y, double w, double h,
          json props = json::array()) {
    // The JSON library makes an object of these braces because each item is a pair that starts
    // with a string. Lists are built with `json::array` so that they cannot be taken for an
    // object.
    return {{"name", name},  {"type", type},    {"x", x},
            {"y", y},        {"width", w},      {"height", h},
            {"rotation", 0}, {"visible", true}, {"properties", props}};
}
// A gid makes it a tile object, and then x and y mean the bottom-left corner: a 64 x 64 tile at y
// 232 is centred at y 200. The gid may carry flip flags in its top bits.
json tile(const std::string& name, const std::string& type, std::uint32_t gid, double x, double y, double w,
          double h, json props = json::array()) {
    json o = rect(name, type, x, y, w, h, props);
    o["gid"] = gid;
    return o;
}
json prop(const std::string& name, json value) {
    return {{"name", name}, {"value", value}};
}
// The object sits at the origin, so the points are map coordinates. A test that wants an open line
// moves the list to the `polyline` key.
json polygon(const std::string& name, const std::vector<std::pair<double, double>>& pts, json props) {
    json o = rect(name, "", 0, 0, 0, 0, props);
    o["polygon"] = json::array();
    for (auto& [x, y] : pts)
        o["polygon"].push_back({{"x", x}, {"y", y}});
    return o;
}
} // namespace

// Each case is written to disk, loaded, extended and stepped, so a fault in any stage shows up.
// The cell limit is judged by the declared size: 5000 x 1000 cells are refused although the data
// is four characters long. The pile of 4097 objects is one more than the limit of 4096.
TEST_F(MapTest, BrokenLevelsLoadWithTheirWarningAndNoCrash) {
    auto sheetSet = json::parse(R"([{"firstgid":1,"image":"Images/Tiles/groundTop.png","imagewidth":256,
        "imageheight":64,"tilewidth":64,"tileheight":64,"tilecount":4,"columns":0}])");
    // Packaged paths also begin with two steps up, so climbing alone cannot be the reason to
    // refuse one; this path goes five up.
    auto climbing = json::parse(R"([{"firstgid":1,"tiles":[{"id":0,"image":"../../../../../etc/passwd"}]}])");
    std::vector<std::pair<double, double>> concave12;
    // Twelve steps of 30 degrees go round once. With more than eight points the outline becomes a
    // chain, which need not be convex, and so the case expects no warning.
    for (int i = 0; i < 12; ++i) {
        double a = i * 3.14159265 / 6, r = i % 2 ? 60 : 150; // a star: concave
        concave12.push_back({500 + r * std::cos(a), 500 + r * std::sin(a)});
    }
    json staticBody = json::array({prop("bodyType", "static")});
    // The level is kept as text, not as JSON, because the first case cannot be parsed at all. A
    // null `warning` means that the load must stay completely silent.
    struct Case {
        const char* what;
        std::string text; // the level file's text
        const char* warning;
    } cases[] = {
        {"not JSON", "{\"layers\": [", "level file is not JSON"},
        {"no layers", json{{"width", 10}, {"height", 10}}.dump(), "level has no layers"},
        {"layers not a list", json{{"layers", "x"}}.dump(), "level has no layers"},
        {"tileset with columns 0",
         [&] {
             auto m = level({{"Objects", json::array({tile("g", "", 1, 0, 64, 64, 64)})}});
             m["tilesets"] = sheetSet;
             return m.dump();
         }(),
         "has no columns"},
        {"sheet claiming a billion frames",
         [&] {
             auto m = level({{"Objects", json::array({tile("g", "", 1, 0, 64, 64, 64)})}});
             m["tilesets"] = sheetSet;
             // One column removes the fault of the case before, so that the frame count is the
             // only thing left to refuse.
             m["tilesets"][0]["columns"] = 1;
             m["tilesets"][0]["tilecount"] = 999999999;
             return m.dump();
         }(),
         "has too many frames"},
        {"climbing image path",
         [&] {
             auto m = level({{"Objects", json::array({tile("evil", "", 1, 0, 64, 64, 64)})}});
             m["tilesets"] = climbing;
             return m.dump();
         }(),
         "refused image path"},
        {"degenerate polygon",
         level({{"Objects", json::array({polygon("flat", {{0, 0}, {100, 0}, {200, 0}}, staticBody)})}})
             .dump(),
         "dropped: "},
        {"concave polygon of 12 points",
         level({{"Objects", json::array({polygon("star", concave12, staticBody)})}}).dump(), nullptr},
        {"object of unknown type",
         level({{"Objects", json::array({rect("x", "spaceship", 0, 0, 10, 10)})}}).dump(),
         "unknown type spaceship"},
        {"red gem 7",
         [&] {
             json objs = json::array();
             // Seven coins in file order get the numbers 1 to 7, and only the last asks to be red,
             // which lies outside the range that can be.
             for (int i = 1; i <= 7; ++i)
                 objs.push_back(tile("gem" + std::to_string(i), "coin", kBlueGem, i * 50, 300, 44, 44,
                                     i == 7 ? json::array({prop("isRed", true)}) : json::array()));
             return level({{"Objects", objs}}).dump();
         }(),
         "only gems 1 to 5 can be red"},
        {"encoded tile layer",
         json{{"width", 2},
              {"height", 1},
              {"tilewidth", 64},
              {"tileheight", 64},
              {"tilesets", tileset()},
              {"layers", {{{"type", "tilelayer"}, {"name", "t"}, {"encoding", "base64"}, {"data", "AAAA"}}}}}
             .dump(),
         "ERROR: Tile layer encoding/compression not supported"},
        {"tile layer of five million cells",
         json{{"tilesets", tileset()},
              {"layers",
               {{{"type", "tilelayer"}, {"name", "t"}, {"width", 5000}, {"height", 1000}, {"data", "AAAA"}}}}}
             .dump(),
         "level too large, refused: 5000000 tiles"},
        {"object layer of half a million and one objects",
         json{{"tilesets", tileset()},
              {"layers",
               {{{"type", "objectgroup"}, {"name", "o"}, {"objects", json(std::vector<json>(500001, json(0)))}}}}}
             .dump(),
         "level too large, refused: 0 tiles, 500001 objects"},
        {"objects piled in one place",
         json{{"tilesets", tileset()},
              {"layers",
               {{{"type", "objectgroup"},
                 {"name", "o"},
                 {"objects", json(std::vector<json>(4097, json{{"x", 10}, {"y", 10}}))}}}}}
             .dump(),
         "level refused: 4097 objects piled in one place (at most 4096 within 256 pixels)"},
        {"object beyond the physics range",
         level({{"Objects", json::array({rect("far", "", 2.5e6, 0, 10, 10)})}}).dump(),
         "1 objects placed beyond the physics range (1000000) left out"},
        {"external tileset that is missing",
         [&] {
             // The tileset names a file that does not exist, so the load must go on without any of
             // its tiles.
             auto m = level({{"Objects", json::array({tile("g", "", 1, 0, 64, 64, 64)})}});
             m["tilesets"] = json::parse(R"([{"firstgid":1,"source":"Tiles/none.tsx"}])");
             return m.dump();
         }(),
         "WARNING: External tilesets only suported for tilesheets..."},
        {"wrong types everywhere",
         R"({"width":"a","tilewidth":null,"properties":5,"tilesets":{},"layers":[7,{"type":"objectgroup","objects":
            [5,{"type":"coin","gid":"x","x":"y"},{"polygon":[{"x":1},{"x":"a","y":2}],"properties":{"bodyType":"static"}},
             {"ellipse":true,"width":1e300,"properties":[{"name":"bodyType","value":"dynamic"},{"name":"radius","value":-3}]}]}]})",
         "not an object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto file = dataDir / "level.json";
        // The temporary stream closes at the end of this statement. That flushes the text before
        // the loader opens the same file, which each case overwrites.
        std::ofstream(file) << c.text;
        CapturedWarnings warnings;
        phys::World world(0, 30);
        auto result = plankmap::loadMapFile(file, "Resource", "pack", 1, &world);
        // Even text that is not JSON must give a map object, so that callers can extend it without
        // a null check.
        ASSERT_NE(result.map, nullptr);
        result.map->extend({"coin", "obstacles", "mockup", "ground", "terrain"});
        // A bad shape may only fail once the solver uses it, so the world runs for a few steps.
        for (int i = 0; i < 10; ++i)
            world.step();
        if (c.warning)
            EXPECT_TRUE(warnings.has(c.warning)) << warnings.all();
        else
            EXPECT_EQ(warnings.all(), "");
    }
}

// Repeated properties keep the last value, so "candy" beats "ice". A theme that cannot be a folder
// name falls back to grass, while the world name is taken as it stands.
TEST_F(MapTest, MapPropertiesThemeWorldAndBackground) {
    struct Case {
        json properties;
        bool background;
        const char* theme;
        const char* world;
    } cases[] = {
        {json::parse(R"([{"name":"theme","value":"ice"},{"name":"theme","value":"candy"}])"), false, "candy",
         "grassland"},
        {json::array(), true, "grass", "grassland"},
        {json::parse(R"([{"name":"world","value":"moon"}])"), false, "grass", "moon"},
        // A theme names a folder: one that climbs out of the theme folders gives the default theme.
        {json::parse(R"([{"name":"theme","value":"../../../../../../tmp/evil"}])"), false, "grass",
         "grassland"},
        {json::parse(R"([{"name":"theme","value":"/etc"}])"), false, "grass", "grassland"},
    };
    for (auto& c : cases) {
        auto m = level({});
        m["properties"] = c.properties;
        // The presence of the key is what counts: this colour is not white, yet it sets
        // `whiteBackground`.
        if (c.background) m["backgroundcolor"] = "#123456";
        auto r = plankmap::newMap(m, "Resource", "pack", 1, nullptr);
        EXPECT_EQ(r.theme, c.theme);
        EXPECT_EQ(r.map->theme, c.theme);
        EXPECT_EQ(r.world, c.world);
        EXPECT_EQ(r.whiteBackground, c.background);
        EXPECT_TRUE(r.playable);
        // The size comes from the grid, not from the objects: 100 x 64 wide and 20 x 64 high.
        EXPECT_DOUBLE_EQ(r.map->designedWidth, 6400);
        EXPECT_DOUBLE_EQ(r.map->designedHeight, 1280);
    }
}

// Gem numbers have to stay the same from one load to the next, because the saved progress refers
// to gems by number.
TEST_F(MapTest, GemsAreNumberedInFileOrderAndTakenRedGemsAreNotPlacedAgain) {
    // Makes gems named by their number and marks those up to 5 as red; gem 6 stays unmarked.
    auto gems = [](int from, int to) {
        json objs = json::array();
        for (int i = from; i <= to; ++i)
            objs.push_back(tile("gem" + std::to_string(i), "coin", kRedGem, i * 100, 300, 44, 44,
                                i <= 5 ? json::array({prop("isRed", true)}) : json::array()));
        return objs;
    };
    // Numbering runs on across layers: the first holds gems 1 and 2, and the second goes on with
    // 3.
    auto m = level({{"A", gems(1, 2)}, {"B", gems(3, 6)}});
    auto ids = [&](const plankmap::LevelMap& r) {
        std::vector<int> out;
        for (auto& o : r.map->listTypes({"coin"}))
            out.push_back(plankmap::mapRecord(*o)->gemID);
        // `listTypes` returns objects from front to back, so the numbers are sorted to compare
        // them without regard to stacking.
        std::sort(out.begin(), out.end());
        return out;
    };
    // No progress record yet: it reads as an empty one.
    EXPECT_EQ(ids(plankmap::newMap(m, "Resource", "pack", 3, nullptr)), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    // Progress is kept by pack and then by the level number as text, so level 3 is found under
    // "3". The gem array counts from zero.
    game::carLevelProgress["pack"]["3"].gem[1] = true; // gem 2
    game::carLevelProgress["pack"]["3"].gem[3] = true; // gem 4
    auto r = plankmap::newMap(m, "Resource", "pack", 3, nullptr);
    // A taken gem still uses up its number. If the remaining four were renumbered 1 to 4, later
    // pickups would be saved against the wrong gems.
    EXPECT_EQ(ids(r), (std::vector<int>{1, 3, 5, 6}));
    EXPECT_TRUE(plankmap::mapRecord(*r.map->findObject("gem5"))->isRed);
    EXPECT_FALSE(plankmap::mapRecord(*r.map->findObject("gem6"))->isRed);
    // Another level or pack is not affected.
    EXPECT_EQ(ids(plankmap::newMap(m, "Resource", "pack", 4, nullptr)).size(), 6u);
    EXPECT_EQ(ids(plankmap::newMap(m, "Resource", "other", 3, nullptr)).size(), 6u);
}

// The last layer and the last child in a layer are in front, so searches run from the end of both
// lists.
TEST_F(MapTest, FindObjectListTypesAndLayerIndexSearchFromTheFront) {
    auto m = level(
        {{"Back", json::array({rect("finish", "finish", 10, 0, 64, 700), rect("a", "coin", 0, 0, 10, 10)})},
         {"Front", json::array({rect("finish", "finish", 20, 0, 64, 700),
                                rect("finish", "finish", 30, 0, 64, 700), rect("b", "coin", 0, 0, 10, 10)})}},
        false);
    auto r = plankmap::newMap(m, "Resource", "pack", 1, nullptr);
    auto finish = r.map->findObject("finish");
    ASSERT_NE(finish, nullptr);
    EXPECT_DOUBLE_EQ(finish->x, 30 + 32); // the later of two in the later layer
    EXPECT_EQ(r.map->findObject("nothing"), nullptr);
    EXPECT_EQ(r.map->findObject("Car Start"), nullptr);
    // Finish lines alone do not make a level playable; this one has no "Car Start".
    EXPECT_FALSE(r.playable);

    std::vector<std::string> order;
    // The walk goes object by object and tests each against the whole type list, so the order of
    // the types does not matter. Naming "coin" twice returns every coin twice. The numbers are
    // centres: a finish at x 10 and 64 wide gives 42, and a coin at 0 and 10 wide gives 5.
    for (auto& o : r.map->listTypes({"coin", "finish", "coin"}))
        order.push_back(o->name + std::to_string(static_cast<int>(o->x)));
    // Re-stacking put the short coins behind the tall finish lines in each layer.
    EXPECT_EQ(order, (std::vector<std::string>{"finish62", "finish52", "b5", "b5", "finish42", "a5", "a5"}));
    EXPECT_TRUE(r.map->listTypes({}).empty());

    // Layer indexes count from 1, so the third layer is 3.
    auto player = r.map->findLayerChildIndex("Player");
    ASSERT_EQ(player, 3);
    for (int i = 1; i <= 2; ++i) {
        // `insert` counts from 0, hence the minus one. The new group takes the place of "Player"
        // and pushes it up by one, so the index has to be looked up again before every insert.
        r.map->insert(static_cast<std::size_t>(*r.map->findLayerChildIndex("Player") - 1),
                      platform::newGroup());
        EXPECT_EQ(r.map->findLayerChildIndex("Player"), 3 + i);
    }
    EXPECT_EQ(r.map->findLayerChildIndex("Back"), 1);
    EXPECT_FALSE(r.map->findLayerChildIndex("Sky"));
}

// Eight is the most points a Box2D polygon takes by default, so 8 and 9 test both sides of the
// switch. An eight-point line is treated like the closed polygon and gets a filled body too.
TEST_F(MapTest, PolygonsAndLinesOfMoreThanEightPointsGetAChainBodyOthersAPolygon) {
    // Points of a regular polygon with radius 150. For eight points its area is 4 x 150 x 150 x
    // sin 45°, about 63640 square pixels.
    auto ring = [](int n) {
        std::vector<std::pair<double, double>> pts;
        for (int i = 0; i < n; ++i)
            pts.push_back({150 * std::cos(i * 2 * 3.14159265 / n), 150 * std::sin(i * 2 * 3.14159265 / n)});
        return pts;
    };
    // Only a dynamic body with a density has a mass that depends on its area, and the mass is what
    // tells the two body kinds apart below.
    json dynamic = json::array({prop("bodyType", "dynamic"), prop("density", 1)});
    for (auto [n, line] : {std::pair{8, false}, {9, false}, {8, true}, {9, true}}) {
        SCOPED_TRACE(std::to_string(n) + (line ? " points of a line" : " points of a polygon"));
        phys::World world(0, 0);
        json o = polygon("p", ring(n), dynamic);
        // The same points under the other key: the loader tells a line from a polygon by the key
        // alone.
        if (line) {
            o["polyline"] = o["polygon"];
            o.erase("polygon");
        }
        auto r = plankmap::newMap(level({{"Objects", json::array({o})}}), "Resource", "pack", 1, &world);
        auto rec = plankmap::mapRecord(*r.map->findObject("p"));
        // The record holds a weak reference, so it must be locked, and the result checked, before
        // use.
        auto body = rec->body.lock();
        ASSERT_NE(body, nullptr);
        // A chain has no area, so its dynamic body gets Box2D's stand-in mass of 1 kg; the octagon weighs
        // its area (about 63600 px^2, 70 m^2 at 30 px a metre) times its density.
        if (n == 8)
            EXPECT_NEAR(body->mass(), 63640 / 900.0, 1);
        else
            EXPECT_DOUBLE_EQ(body->mass(), 1);
    }
}

TEST_F(MapTest, GroundSpanComesFromTheGroundTileObjects) {
    json grounds = json::array();
    // The added 32 is half the tile height and cancels out when the loader moves the bottom-left
    // corner to the centre: 232 becomes 200.
    for (double y : {200, 300, 400}) // positions after anchoring at the centre
        grounds.push_back(tile("g", "ground", kGround, 0, y + 32, 64, 64));
    // Hidden ground still counts, which is why the maximum is 600 and not 400.
    grounds.push_back(
        tile("hidden", "ground", kGround, 0, 600 + 32, 64, 64, json::array({prop("isHidden", true)})));
    // Same picture but no "ground" type, so it must not stretch the span, although it lies lowest.
    grounds.push_back(tile("decor", "", kGround, 0, 900, 64, 64));
    auto r = plankmap::newMap(level({{"Ground", grounds}}), "Resource", "pack", 1, nullptr);
    EXPECT_DOUBLE_EQ(r.groundSpan.max, 600);
    EXPECT_DOUBLE_EQ(r.groundSpan.min, 200);
    EXPECT_FALSE(r.map->findObject("hidden")->isVisible);
    auto none = plankmap::newMap(level({}), "Resource", "pack", 1, nullptr);
    // Without ground the start values remain, with max far below min. Code that uses the span has
    // to expect this reversed pair.
    EXPECT_DOUBLE_EQ(none.groundSpan.max, -999999999);
    EXPECT_DOUBLE_EQ(none.groundSpan.min, 999999999);
}

TEST_F(MapTest, ObjectsArePlacedVisibleAndFilledByTheirKind) {
    CapturedWarnings warnings;
    phys::World world(0, 0);
    auto m = level(
        {{"Objects", json::array({
                         rect("Car Start", "", 100, 100, 64, 64, json::array({prop("isHidden", true)})),
                         tile("Car Start", "", kBlueGem, 0, 0, 44, 44, json::array({prop("isHidden", true)})),
                         tile("turned", "", kBlueGem, 100, 200, 40, 20),
                         tile("mirrored", "", kBlueGem | 0x80000000u, 300, 200, 40, 20),
                         tile("diagonal", "", kBlueGem | 0x20000000u, 300, 200, 40, 20),
                         rect("sensor", "jump", 0, 0, 10, 10),
                         [] {
                             // An ellipse is stored as a rectangle with a flag, which the helper
                             // does not set.
                             json e = rect(
                                 "ball", "", 400, 400, 40, 60,
                                 json::array({prop("fillColor", "#80FF0000"), prop("bodyType", "static")}));
                             e["ellipse"] = true;
                             return e;
                         }(),
                     })}});
    // Indexes 2 and 5 are the "turned" and "sensor" entries in file order. They are patched before
    // loading, because afterwards the children are restacked and these positions no longer hold.
    m["layers"][0]["objects"][2]["rotation"] = 90;
    // The name makes the object a hidden sensor body, while its type, "jump", ends up as
    // `sensorType`.
    m["layers"][0]["objects"][5]["name"] = "dummySensor";
    auto r = plankmap::newMap(m, "Resource", "pack", 1, &world);
    auto& objects = static_cast<platform::Group&>(*r.map->child(0)).children();
    // Two objects share the name "Car Start", so the gid decides which one is meant. It throws
    // when nothing matches, as a reference cannot stand for no result.
    auto named = [&](const std::string& n, bool tileObject) -> platform::DisplayObject& {
        for (auto& o : objects)
            if (o->name == n && (plankmap::mapRecord(*o)->gid != 0) == tileObject) return *o;
        throw std::runtime_error("missing " + n);
    };
    EXPECT_TRUE(named("Car Start", false).isVisible); // a rectangle with isHidden is shown
    EXPECT_FALSE(named("Car Start", true).isVisible);
    // 40 x 20 turned a quarter clockwise about its bottom-left corner (100, 200): its bottom edge now
    // points down, so it covers x 100..120 and y 200..240, centred at (110, 220).
    auto& turned = named("turned", true);
    EXPECT_NEAR(turned.x, 110, 1e-9);
    EXPECT_NEAR(turned.y, 220, 1e-9);
    EXPECT_DOUBLE_EQ(turned.rotation, 90);
    // Bit 31 mirrors the picture by a negative scale. The diagonal flag is not carried out, only
    // reported, so its scale stays at 1.
    EXPECT_DOUBLE_EQ(named("mirrored", true).xScale, -1);
    EXPECT_DOUBLE_EQ(named("diagonal", true).xScale, 1);
    EXPECT_TRUE(warnings.has("WARNING: Unsupported Tiled rotation x,y in diagonal"));
    auto& sensor = named("dummySensor", false);
    EXPECT_FALSE(sensor.isVisible);
    EXPECT_EQ(plankmap::mapRecord(sensor)->sensorType, "jump");
    EXPECT_TRUE(plankmap::mapRecord(sensor)->body.lock()->isSensor(0));
    auto& ball = dynamic_cast<platform::CircleObject&>(named("ball", false));
    // A circle has a single radius, so the two axes are averaged. The centre is the left edge plus
    // that radius, 400 + 25, and not the middle of the 40 px wide box, which would be 420.
    EXPECT_DOUBLE_EQ(ball.radius(), 25); // (40 + 60) / 4
    EXPECT_DOUBLE_EQ(ball.x, 425);
    EXPECT_NEAR(ball.fill.color.a, 128 / 255.0, 1e-9);
    EXPECT_EQ(world.bodyCount(), 2u); // the sensor and the ball
}

// A leading false empties only the object's own property list; the fields of its layer still reach
// it.
TEST_F(MapTest, FalseFirstPropertyDropsAllAndLayerPropertiesAreCopied) {
    phys::World world(0, 0);
    auto m = level(
        {{"Objects", json::array({rect("dropped", "", 0, 0, 10, 10,
                                       json::array({prop("isGround", false), prop("bodyType", "static")})),
                                  rect("own", "", 0, 0, 10, 10, json::array({prop("depth", 2)}))})},
         {"Decor",
          json::array({tile("decor", "", kBlueGem, 0, 100, 40, 40), rect("shut", "", 0, 0, 10, 10)})}});
    // Here an object's own value wins over that of its layer, so "own" keeps depth 2, and the
    // empty string is not handed down at all.
    m["layers"][0]["properties"] = {{"depth", 1}, {"layerOnly", "x"}, {"empty", ""}};
    // A layer's properties become fields only: they neither anchor, show, trace nor give a body.
    m["layers"][1]["properties"] = {
        {"anchorX", 0}, {"anchorY", 0}, {"isHidden", true}, {"autoShape", 1}, {"bodyType", "static"}};
    // Hidden by the object's own `visible` flag, since the layer's `isHidden` has no effect on
    // showing.
    m["layers"][1]["objects"][1]["visible"] = false;
    auto r = plankmap::newMap(m, "Resource", "pack", 1, &world);
    EXPECT_EQ(world.bodyCount(), 0u);
    auto decor = r.map->findObject("decor");
    // Still centred, from the bottom-left corner (0, 100): 0 + 20 and 100 - 20. The layer's
    // anchors of 0 would have given other values, yet they can be read as fields.
    EXPECT_DOUBLE_EQ(decor->x, 20);
    EXPECT_DOUBLE_EQ(decor->y, 80);
    EXPECT_EQ(plankmap::mapRecord(*decor)->number("anchorX"), 0);
    EXPECT_FALSE(r.map->findObject("shut")->isVisible);
    auto* dropped = plankmap::mapRecord(*r.map->findObject("dropped"));
    EXPECT_FALSE(dropped->has("bodyType"));
    EXPECT_EQ(dropped->text("layerOnly"), "x");
    auto* own = plankmap::mapRecord(*r.map->findObject("own"));
    EXPECT_EQ(own->number("depth"), 2);
    EXPECT_FALSE(own->has("empty"));
}

// A level with a lost picture has to stay playable, so only the drawing is replaced; the type, the
// fields and the body are made as usual.
TEST_F(MapTest, MissingPictureStandsInAsAHalfTransparentRedBoxWithItsBodyAndFields) {
    CapturedWarnings warnings;
    phys::World world(0, 0);
    // The two objects fail in different ways: gid 1 names a file that does not exist, while gid 2
    // lies in the tileset's range but has no entry.
    auto m = level({{"Objects", json::array({tile("lost", "thing", 1, 0, 100, 30, 20,
                                                  json::array({prop("bodyType", "static"), prop("tag", 7)})),
                                             tile("gap", "", 2, 0, 100, 30, 20)})}});
    // Ids 1 to 3 belong to the tileset; id 2 has no picture of its own.
    m["tilesets"] = json::parse(R"([{"firstgid":1,"tiles":[{"id":0,"image":"../../Images/Tiles/nothing.png"},
        {"id":2,"image":"../../Images/Tiles/gemBlueStroked.png"}]}])");
    auto r = plankmap::newMap(m, "Resource", "pack", 1, &world);
    auto lost = r.map->findObject("lost");
    auto* box = dynamic_cast<platform::RectObject*>(lost.get());
    ASSERT_NE(box, nullptr);
    EXPECT_DOUBLE_EQ(box->width(), 30);
    EXPECT_DOUBLE_EQ(box->fill.color.r, 1);
    EXPECT_DOUBLE_EQ(box->fill.color.a, 0.5);
    EXPECT_EQ(plankmap::mapRecord(*lost)->number("tag"), 7);
    EXPECT_EQ(plankmap::mapRecord(*lost)->type, "thing");
    // Only "lost" asks for a body through `bodyType`; "gap" is drawn and nothing more.
    EXPECT_EQ(world.bodyCount(), 1u);
    EXPECT_TRUE(warnings.has("nothing.png"));
    auto* gap = dynamic_cast<platform::RectObject*>(r.map->findObject("gap").get());
    ASSERT_NE(gap, nullptr);
    EXPECT_DOUBLE_EQ(gap->fill.color.a, 0.5);
    EXPECT_TRUE(warnings.has("tile id 2 has no picture"));
}

// A cell's column is its index modulo 3 and its row is the index divided by 3. The entry at index
// 3 is therefore column 0 of row 1, centred at (20, 108), and its top bit mirrors it.
TEST_F(MapTest, TileLayersPlaceCellsByTheirBottomLeftCorner) {
    CapturedWarnings warnings;
    json m = {{"width", 3}, {"height", 2}, {"tilewidth", 64}, {"tileheight", 64}};
    m["tilesets"] =
        json::parse(R"([{"firstgid":1,"tiles":[{"id":0,"image":"Images/Tiles/gemBlueStroked.png"}]}])");
    // Id 0 is an empty cell. The diagonal flag on the fifth entry is only warned about, so that
    // cell is drawn unturned.
    m["layers"] = {{{"type", "tilelayer"},
                    {"name", "tiles"},
                    {"width", 2}, // the layer's own size plays no part: the map's grid does
                    {"data", {0, 1, 0, 1u | 0x80000000u, 1u | 0x20000000u, 99, 1, 1}}},
                   {{"type", "tilelayer"}, {"name", "packed"}, {"compression", "zlib"}, {"data", {1}}}};
    auto r = plankmap::newMap(m, "Resource", "pack", 1, nullptr);
    auto& cells = static_cast<platform::Group&>(*r.map->child(0)).children();
    ASSERT_EQ(cells.size(), 3u); // id 99 has no tileset; the last two entries lie past the 3 x 2 grid
    std::vector<std::tuple<double, double, double>> placed;
    for (auto& c : cells)
        placed.push_back({c->x, c->y, c->xScale});
    // Sorted so that the comparison does not depend on the order in which the cells were added.
    std::sort(placed.begin(), placed.end());
    // 40 x 40 pictures: (tx * 64 + 20, (ty + 1) * 64 - 20).
    EXPECT_EQ(placed,
              (std::vector<std::tuple<double, double, double>>{{20, 108, -1}, {84, 44, 1}, {84, 108, 1}}));
    // The loader's own messages reach the console as they are, not the logger.
    EXPECT_EQ(
        warnings.console,
        (std::vector<std::string>{
            "WARNING: Unsupported Tiled mirror x,y in tile 1 1",
            "ERROR: Tile layer encoding/compression not supported. Choose CSV or XML in map options."}));
    // The unreadable layer stays as an empty group, so the layers after it would keep their
    // indexes.
    EXPECT_EQ(static_cast<platform::Group&>(*r.map->child(1)).numChildren(), 0u);
}

TEST_F(MapTest, FillAreasTakeTheThemeTextureAndTheTerrainOutlineBody) {
    phys::World world(0, 0);
    std::vector<std::pair<double, double>> square = {{0, 0}, {640, 0}, {640, 320}, {0, 320}};
    // The type "fillArea" asks for the textured fill, and the name decides about the body.
    auto area = [&](const std::string& name, json props) {
        json o = polygon(name, square, props);
        o["type"] = "fillArea";
        return o;
    };
    // All five share one square and differ in name and properties. The name in capitals still
    // counts as terrain and gets the outline body, while "mud" gets none.
    auto m = level(
        {{"Terrain", json::array({area("TERRAIN", json::array()),
                                  area("mud", json::array({prop("fill", "mudFill.png")})),
                                  area("terrain", json::array({prop("noBody", true)})),
                                  area("terrain", json::array({prop("fillColor", "#FF00FF00")})),
                                  area("sneaky", json::array({prop("fill", "../../../secret.png")}))})}});
    m["properties"] = json::parse(R"([{"name":"theme","value":"candy"}])");
    CapturedWarnings warnings;
    auto r = plankmap::newMap(m, "Resource", "pack", 1, &world);
    EXPECT_EQ(world.bodyCount(), 1u); // only the first: noBody and fillColor keep the others bodiless
    auto& objects = static_cast<platform::Group&>(*r.map->child(0)).children();
    // The cast is unchecked and relies on every fill area being a shape; the size assertion below
    // keeps the indexes within range.
    auto fillOf = [&](std::size_t i) -> const platform::Paint& {
        return static_cast<platform::ShapeObject&>(*objects[i]).fill;
    };
    ASSERT_EQ(objects.size(), 5u);
    // Without a `fill` property the file is groundFill.png. The property replaces the file name
    // but not the theme folder.
    EXPECT_NE(fillOf(0).texture->key().find("Themes/candy/groundFill.png"), std::string::npos);
    EXPECT_TRUE(fillOf(0).repeat);
    // The scale is a share of the shape's size: 64 / 640 across and 64 / 320 down, so the copies
    // stay square on an oblong area.
    EXPECT_DOUBLE_EQ(fillOf(0).scaleX, 0.1); // a copy every 64 px of 640
    EXPECT_DOUBLE_EQ(fillOf(0).scaleY, 0.2);
    EXPECT_NE(fillOf(1).texture->key().find("Themes/candy/mudFill.png"), std::string::npos);
    EXPECT_EQ(fillOf(3).kind, platform::Paint::Kind::Solid);
    EXPECT_DOUBLE_EQ(fillOf(4).color.a, 0.5); // refused path: the red stand-in
    EXPECT_TRUE(warnings.has("refused fill path"));
    // The position is the middle of the outline's bounds, not its first point: half of 640 and
    // half of 320.
    EXPECT_DOUBLE_EQ(objects[0]->x, 320);
    EXPECT_DOUBLE_EQ(objects[0]->y, 160);
}

// The lower edges are 600, 10 and 1010, which gives high, low, tall. Sorting by the upper edge
// would put "tall" before "low".
TEST_F(MapTest, LayersAreRestackedByTheLowerEdgesOfTheirObjects) {
    auto m = level({{"Objects", json::array({rect("low", "", 0, 500, 10, 100), rect("high", "", 0, 0, 10, 10),
                                             rect("tall", "", 0, 10, 10, 1000)})}});
    auto r = plankmap::newMap(m, "Resource", "pack", 1, nullptr);
    std::vector<std::string> order;
    for (auto& o : static_cast<platform::Group&>(*r.map->child(0)).children())
        order.push_back(o->name);
    EXPECT_EQ(order, (std::vector<std::string>{"high", "low", "tall"}));
}

TEST_F(MapTest, AutoShapeTracesThePictureAndTurnedShapesTurnTheirBodies) {
    CapturedWarnings warnings;
    phys::World world(0, 0);
    json dynamic = json::array({prop("bodyType", "dynamic"), prop("density", 1)});
    // Differs from `dynamic` only by `autoShape`, so a lower mass can come only from tracing the
    // picture.
    json traced = dynamic;
    traced.push_back(prop("autoShape", 1));
    json turned = polygon("turned", {{0, 0}, {100, 0}, {100, 50}}, json::array({prop("bodyType", "static")}));
    turned["rotation"] = 90;
    auto r = plankmap::newMap(
        level({{"Objects", json::array({tile("box", "", kBlueGem, 0, 100, 40, 40, dynamic),
                                        tile("gem", "", kBlueGem, 0, 100, 40, 40, traced), turned})}}),
        "Resource", "pack", 1, &world);
    // Mass stands in for the covered area: at density 1 the full 40 x 40 box weighs 1600 / 900, as
    // a metre is 30 px.
    auto mass = [&](const char* name) {
        return plankmap::mapRecord(*r.map->findObject(name))->body.lock()->mass();
    };
    EXPECT_NEAR(mass("box"), 1600 / 900.0, 1e-3);
    // The gem picture is a stone with transparent corners: its outline holds well under the full box.
    EXPECT_LT(mass("gem"), 0.9 * mass("box"));
    EXPECT_GT(mass("gem"), 0.3 * mass("box"));
    EXPECT_NEAR(plankmap::mapRecord(*r.map->findObject("turned"))->body.lock()->rotation(), 90,
                1e-4); // Box2D floats
    EXPECT_EQ(warnings.all(), "");
}

TEST_F(MapTest, BodiesCoverWhatIsDrawnWhateverTheAnchorFlipOrRadius) {
    // A 40 x 40 picture opaque only in its lower half.
    auto root = dataDir / "resources";
    // The opaque rectangle starts at y 20, so a traced body is 20 px high while the picture's
    // frame is 40. That difference shows where the body really lies.
    displaytest::writePng(root / "Resource/Images/half.png", 40, 40, {{0, 20, 40, 20, 0xff00ff00}});
    std::string previous = platform::resourceRoot();
    // The root is global state. It has to point at the test folder while the level loads, and the
    // old value is put back as soon as the load is done.
    platform::setResourceRoot(root.string());
    CapturedWarnings warnings;
    phys::World world(0, 30);
    // Without bounce the bodies come to rest instead of hopping, so that their final heights can
    // be compared.
    auto body = [](double density, json more) {
        json p = json::array(
            {prop("bodyType", "dynamic"), prop("density", density), prop("friction", 1), prop("bounce", 0)});
        for (auto& e : more)
            p.push_back(e);
        return p;
    };
    // Bottom-left corners on y 100; the floor's top is at y 300.
    auto m = level(
        {{"Objects",
          json::array(
              {tile("topLeft", "", 1, 0, 100, 40, 40,
                    body(1, json::array({prop("autoShape", 1), prop("anchorX", 0), prop("anchorY", 0)}))),
               tile("upsideDown", "", 1u | 0x40000000u, 100, 100, 40, 40,
                    body(1, json::array({prop("autoShape", 1)}))),
               tile("wheel", "", 1, 200, 100, 40, 40, body(2, json::array({prop("radius", 10)}))),
               rect("disc", "", 300, 60, 40, 40, body(2, json::array({prop("radius", 10)}))),
               rect("floor", "", -200, 300, 800, 50,
                    json::array({prop("bodyType", "static"), prop("friction", 1), prop("bounce", 0)}))})}});
    m["tilesets"] = json::parse(R"([{"firstgid":1,"tiles":[{"id":0,"image":"../../Images/half.png"}]}])");
    auto r = plankmap::newMap(m, "Resource", "pack", 1, &world);
    platform::setResourceRoot(previous);
    // The bodies start about 200 px above the floor and need time to fall and settle; read too
    // early, the heights would be those of a fall.
    for (int i = 0; i < 240; ++i)
        world.step();
    // Reads the drawn object, not the body, so the check also covers the copying of positions from
    // the body to its picture.
    auto at = [&](const char* name) { return r.map->findObject(name)->y; };
    // Anchored at its top-left corner, the picture's opaque lower edge rests on the floor.
    EXPECT_NEAR(at("topLeft") + 40, 300, 2);
    // Mirrored top to bottom, the opaque half is drawn above the centre, and so is the body.
    EXPECT_NEAR(at("upsideDown"), 300, 2);
    // A radius makes the body a circle of that radius about the position, on a tile object or a box.
    for (const char* name : {"wheel", "disc"}) {
        SCOPED_TRACE(name);
        // The centre rests one radius above the floor: 300 - 10.
        EXPECT_NEAR(at(name), 290, 2);
        // Area times density, 2 x 314.16 / 900, is about 0.70. A body made from the full 40 x 40
        // box would weigh about 3.56.
        EXPECT_NEAR(plankmap::mapRecord(*r.map->findObject(name))->body.lock()->mass(),
                    2 * 3.14159265 * 100 / 900, 1e-3);
    }
    EXPECT_EQ(warnings.all(), "");
}

TEST_F(MapTest, ExternalSheetTilesetIsReadWhenReachedAndCutIntoFrames) {
    auto root = dataDir / "resources";
    displaytest::writePng(root / "Resource/Images/sheet.png", 128, 64,
                          {{0, 0, 64, 64, 0xffff0000}, {64, 0, 64, 64, 0xff0000ff}});
    // An output stream does not create folders, so this one must exist before the tileset file is
    // written.
    std::filesystem::create_directories(root / "Resource/Tiles");
    std::ofstream(root / "Resource/Tiles/set.tsx") << R"(<?xml version="1.0"?>
<tileset name="set" tilewidth="64" tileheight="64" tilecount="2" columns="2">
 <image source="Images/sheet.png" width="128" height="64"/>
</tileset>)";
    std::string previous = platform::resourceRoot();
    platform::setResourceRoot(root.string());
    CapturedWarnings warnings;
    // Gid 2 is the blue second frame, and gid 3 is one past the two tiles that the file declares.
    auto m = level(
        {{"Objects", json::array({tile("blue", "", 2, 0, 64, 32, 32), tile("none", "", 3, 0, 64, 32, 32)})}});
    // The level gives only the first id and the file name; the image, frame size and count come
    // from that file.
    m["tilesets"] = json::parse(R"([{"firstgid":1,"source":"Tiles/set.tsx"}])");
    auto r = plankmap::newMap(m, "Resource", "pack", 1, nullptr);
    // Put back before the first ASSERT, which leaves the test at once when it fails and would
    // otherwise keep the changed root for later tests.
    platform::setResourceRoot(previous);
    auto* blue = dynamic_cast<platform::ImageObject*>(r.map->findObject("blue").get());
    ASSERT_NE(blue, nullptr);
    EXPECT_TRUE(blue->loaded());
    // The object's size wins over the frame's: a 64 px frame is drawn 32 px wide.
    EXPECT_DOUBLE_EQ(blue->width(), 32);
    EXPECT_EQ(r.map->findObject("none"), nullptr); // beyond the tileset's two tiles: nothing drawn
    // Both printed as they are, once each, and not through the logger.
    EXPECT_EQ(warnings.console,
              (std::vector<std::string>{"WARNING: External tilesets only suported for tilesheets...",
                                        "LOADED: Resource/Images/sheet.png"}));
    EXPECT_EQ(warnings.all(), "console: WARNING: External tilesets only suported for tilesheets...\n");
}

TEST_F(MapTest, DrawnLinesAndShapesTakeTheirStrokeColourAndWidth) {
    auto line = polygon("edge", {{0, 0}, {100, 20}, {200, 0}},
                        json::array({prop("strokeColor", "#FF3A2E4D"), prop("strokeWidth", 18)}));
    // The helper writes a closed polygon, so the points move to the key for open lines.
    line["polyline"] = line["polygon"];
    line.erase("polygon");
    auto cap = polygon("cap", {{0, 0}, {40, -16}, {80, 0}},
                       json::array({prop("fillColor", "#FF4FC85A"), prop("strokeColor", "#FF3A2E4D"),
                                    prop("strokeWidth", 4)}));
    // A width that is text must be reported with the object's name, so that the level's author can
    // find it.
    auto bad = polygon("bad", {{0, 0}, {10, 10}},
                       json::array({prop("strokeColor", "#FF000000"), prop("strokeWidth", "thick")}));
    bad["polyline"] = bad["polygon"];
    bad.erase("polygon");
    CapturedWarnings warnings;
    auto r =
        plankmap::newMap(level({{"Edge", json::array({line, cap, bad})}}), "Resource", "pack", 1, nullptr);
    auto* edge = dynamic_cast<platform::ShapeObject*>(r.map->findObject("edge").get());
    ASSERT_TRUE(edge);
    EXPECT_DOUBLE_EQ(edge->strokeWidth, 18);
    EXPECT_EQ(edge->stroke.kind, platform::Paint::Kind::Solid);
    // Alpha comes first in the text, so the last pair is blue: 4D is 77, and 77 / 255 is about
    // 0.30.
    EXPECT_NEAR(edge->stroke.color.b, 0x4D / 255.0, 1e-6);
    auto* mound = dynamic_cast<platform::ShapeObject*>(r.map->findObject("cap").get());
    ASSERT_TRUE(mound);
    EXPECT_DOUBLE_EQ(mound->strokeWidth, 4);
    EXPECT_NE(warnings.all().find("bad: strokeWidth is not a number"), std::string::npos) << warnings.all();
    EXPECT_EQ(plankmap::mapRecord(*r.map->findObject("edge"))->body.lock(), nullptr) << "a drawing, no body";
}

TEST_F(MapTest, TheBackdropIsFoundBelowTheResourcesOrFallsBackToTheDefaultTheme) {
    EXPECT_EQ(plankmap::backdropPath("candy"), "Resource/Images/Tiles/Themes/candy/parallax.png");
    // Two names that climb out, an empty one, and a harmless one without a backdrop of its own all
    // end at the default, so the caller always receives a usable path.
    for (const char* theme : {"../../../../../../tmp/evil", "a/../../x", "", "moon"}) {
        SCOPED_TRACE(theme);
        EXPECT_EQ(plankmap::backdropPath(theme), "Resource/Images/Tiles/Themes/grass/parallax.png");
    }
}

TEST_F(MapTest, TiledFeaturesTheLoaderSkipsAreNamedOnceEach) {
    // A fragment left open after its last comma: each use adds a name and the closing brace to
    // complete the layer.
    const std::string chunks =
        R"({"type":"tilelayer","chunks":[{"x":0,"y":0,"width":2,"height":1,"data":[1,2]}],)";
    struct Case {
        const char* what;
        std::string extraLayers; // a JSON list
        std::string tilesets;    // a JSON list; empty: the usual ones
        const char* warning;
    } cases[] = {
        {"infinite map", "[" + chunks + R"("name":"ground"},)" + chunks + R"("name":"decor"}])", "",
         "Infinite maps not supported"},
        {"group layer",
         R"([{"type":"group","name":"scenery","layers":[{"type":"objectgroup","name":"inner","objects":[]}]}])",
         "", "Group layers not supported: layer \"scenery\""},
        {"image layer", R"([{"type":"imagelayer","name":"sky","image":"sky.png"}])", "",
         "Image layers not supported: layer \"sky\""},
        {"sheet without its image", "[]",
         R"([{"firstgid":1,"tilewidth":64,"tileheight":64,"tilecount":4,"columns":2}])",
         "has no sheet image"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto m = level({{"Objects", json::array({tile("g", "", 1, 0, 64, 64, 64)})}});
        for (const auto& l : json::parse(c.extraLayers))
            m["layers"].push_back(l);
        // An empty string keeps the usual tilesets, so that a layer case has just the one fault
        // under test.
        if (!c.tilesets.empty()) m["tilesets"] = json::parse(c.tilesets);
        CapturedWarnings warnings;
        auto r = plankmap::newMap(m, "Resource", "pack", 1, nullptr);
        // Skipping an unsupported layer must not cost the level its start and finish.
        EXPECT_TRUE(r.playable);
        // Counts matching lines instead of asking for one, because the infinite map has two
        // chunked layers and must still be reported a single time.
        EXPECT_EQ(std::count_if(warnings.lines.begin(), warnings.lines.end(),
                                [&](const std::string& l) { return l.find(c.warning) != std::string::npos; }),
                  1)
            << warnings.all();
        // A sheet with no image is its own fault and must not also be reported as a path that was
        // refused.
        EXPECT_FALSE(warnings.has("outside the resources")) << warnings.all();
    }
}
