/*
 * Checks the parsing layer that turns raw level JSON into ids, fields, colours, paths and
 * tilesets, without building a map or a physics world. Each test feeds literal values to one or
 * two free functions and compares the result. Bad input is expected to give a zero id, an empty
 * object or an empty optional, not an exception. Where a test counts log lines, a capture object
 * must be alive before the first parsing call.
 */
#include "Classes/com/fernhollow/LevelFormat.hpp"

#include "platform/core/Log.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace plankmap;
using nlohmann::json;

namespace {
// The sink captures `this`, so the destructor has to remove it before `lines` goes away; otherwise
// the next log call would write into a dead object.
struct CapturedLog {
    std::vector<std::string> lines;
    CapturedLog() {
        platform::setLogSink([this](platform::LogLevel, std::string_view tag, std::string_view m) {
            lines.push_back(std::string(tag) + ": " + std::string(m));
        });
    }
    ~CapturedLog() { platform::setLogSink(nullptr); }
};
} // namespace

// The top three bits are flip flags and the rest is the id: 2147483653 is 2^31 + 5, so it gives id
// 5 with flipX. Adding 2^32 to -2147483643 gives the same number. 2^32 itself no longer fits and
// reads as id 0.
TEST(LevelFormat, TileIdsAreUnsigned32BitWithTheFlagsMaskedOff) {
    struct Case {
        json value;
        std::uint32_t id;
        bool fx, fy, fd;
    } cases[] = {
        {json(5), 5, false, false, false},
        {json(2147483653u), 5, true, false, false},    // bit 31
        {json(1073741829u), 5, false, true, false},    // bit 30
        {json(536870917u), 5, false, false, true},     // bit 29
        {json(-2147483643), 5, true, false, false},    // the same id written as a signed number
        {json(4294967296ull), 0, false, false, false}, // out of range
        {json("12"), 0, false, false, false},
        {json(nullptr), 0, false, false, false},
    };
    for (auto& c : cases) {
        Gid g = splitGid(c.value);
        EXPECT_EQ(g.id, c.id) << c.value;
        EXPECT_EQ(g.flipX, c.fx) << c.value;
        EXPECT_EQ(g.flipY, c.fy) << c.value;
        EXPECT_EQ(g.diagonal, c.fd) << c.value;
    }
}

// A false first value empties the whole list, empty strings are dropped and a repeated name keeps
// its last value. Properties that are already an object pass through unfiltered, so the empty
// `delay` survives there.
TEST(LevelFormat, PropertyListsBecomeFieldsByTheirRule) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {R"([{"name":"isRed","type":"bool","value":true},{"name":"peName","value":""}])",
         R"({"isRed":true})"},
        {R"([{"name":"bodyType","value":false},{"name":"density","value":2}])", R"({})"},
        {R"([{"name":"bodyType","value":"static"},{"name":"bodyType","value":"dynamic"}])",
         R"({"bodyType":"dynamic"})"},
        {R"({"keep":1,"delay":""})", R"({"keep":1,"delay":""})"},
        {R"("nonsense")", R"({})"},
        {R"([])", R"({})"},
    };
    for (auto& c : cases)
        EXPECT_EQ(normaliseProperties(json::parse(c.in)), json::parse(c.out)) << c.in;
}

TEST(LevelFormat, MapPropertyLaterEntryWinsAndDefaults) {
    json props = json::parse(R"([{"name":"theme","value":"ice"},{"name":"theme","value":"candy"}])");
    EXPECT_EQ(mapProperty(props, "theme", "grass"), "candy");
    EXPECT_EQ(mapProperty(json::array(), "theme", "grass"), "grass");
    EXPECT_EQ(mapProperty(props, "world", "grassland"), "grassland");
}

// With eight digits the first pair is alpha, so 80 gives 128/255; with six digits the colour is
// opaque.
TEST(LevelFormat, ColoursAreAlphaFirst) {
    auto c = parseColor("#80FF0000");
    ASSERT_TRUE(c);
    EXPECT_NEAR(c->a, 128 / 255.0, 1e-12);
    EXPECT_DOUBLE_EQ(c->r, 1.0);
    EXPECT_DOUBLE_EQ(c->g, 0.0);
    auto opaque = parseColor("#00ff00");
    ASSERT_TRUE(opaque);
    EXPECT_DOUBLE_EQ(opaque->a, 1.0);
    EXPECT_DOUBLE_EQ(opaque->g, 1.0);
    for (const char* bad : {"red", "#12", "#GG000000", ""})
        EXPECT_FALSE(parseColor(bad)) << bad;
    EXPECT_FALSE(parseColor(json(5)));
}

// The leading climb is stripped in each case, but only some pictures move to the theme folder: the
// gem stays shared, and a path that already names a theme keeps it.
TEST(LevelFormat, ThemeRemapOfTileImages) {
    struct Case {
        const char* stored;
        const char* theme;
        const char* out;
    } cases[] = {
        {"../../Images/Tiles/ramp.png", "ice", "Images/Tiles/Themes/ice/ramp.png"},
        {"../../Images/Tiles/boxEmpty.png", "candy", "Images/Tiles/Themes/candy/boxEmpty.png"},
        {"../../Images/Tiles/gemBlue.png", "ice", "Images/Tiles/gemBlue.png"},
        {"../../Images/Tiles/Themes/grass/hill.png", "ice", "Images/Tiles/Themes/grass/hill.png"},
    };
    for (auto& c : cases)
        EXPECT_EQ(remapTilePath(c.stored, c.theme), c.out) << c.stored;
}

// The accepted path logs nothing and each refused one logs once, hence five lines.
// `Images/../../x.png` is refused because it ends one level above the base.
TEST(LevelFormat, PathsThatClimbOutAreRefusedWithAWarning) {
    CapturedLog log;
    EXPECT_EQ(resolveBelow("Resource", "Images/Tiles/a.png", "image"), "Resource/Images/Tiles/a.png");
    for (const char* bad : {"../etc/passwd", "Images/../../x.png", "/etc/passwd", "..", "C:/x.png"})
        EXPECT_FALSE(resolveBelow("Resource", bad, "image")) << bad;
    EXPECT_EQ(log.lines.size(), 5u);
}

TEST(LevelFormat, TilesetsCoverTheirIdsAndFramesStayInsideTheSheet) {
    CapturedLog log;
    json sets = json::parse(R"([
        {"firstgid":1,"image":"Images/Tiles/sheet.png","imagewidth":130,"imageheight":64,"tilewidth":64,
         "tileheight":64,"tilecount":4,"columns":2,"spacing":2},
        {"firstgid":5,"tiles":[{"id":0,"image":"../../Images/Tiles/ramp.png"},{"id":3,"image":"x.png"}]},
        {"firstgid":20,"tiles":{"2":{"image":"y.png"}}},
        {"firstgid":30,"image":"Images/Tiles/broken.png","tilecount":4,"columns":0,"tilewidth":8,"tileheight":8}
    ])");
    auto ts = parseTilesets(sets);
    ASSERT_EQ(ts.size(), 4u);
    // A sheet ends at firstgid + tilecount - 1, here 1 + 4 - 1. The next set has no count, so its
    // highest tile id decides: 5 + 3 = 8.
    EXPECT_EQ(ts[0].lastId(), 4u);
    EXPECT_EQ(ts[1].lastId(), 8u);
    EXPECT_EQ(ts[2].tiles.at(2), "y.png");
    EXPECT_EQ(findTileset(ts, 3), 0u);
    EXPECT_EQ(findTileset(ts, 8), 1u);
    // Id 9 falls in the gap between 8 and the next firstgid, 20, and belongs to no tileset.
    EXPECT_FALSE(findTileset(ts, 9));
    EXPECT_FALSE(findTileset(ts, 0));

    // The second column starts after one tile and one spacing: 64 + 2 = 66.
    auto f2 = sheetFrame(ts[0], 2);
    ASSERT_TRUE(f2);
    EXPECT_EQ(f2->x, 66);
    EXPECT_EQ(f2->y, 0);
    // Frames 3 and 4 are in the second row, which the 64-pixel-high image does not hold.
    EXPECT_FALSE(sheetFrame(ts[0], 3));
    EXPECT_FALSE(sheetFrame(ts[3], 1)); // columns 0: a warning, not a division by zero
    EXPECT_FALSE(sheetFrame(ts[0], 0));
    EXPECT_GE(log.lines.size(), 3u);
}

// The XML fills the tileset in place and changes its kind to Sheet. It carries no firstgid, so the
// ids start at the default 1 and end at 6. The 96 x 32 image holds 3 x 2 frames, which makes 6 the
// last one that fits.
TEST(LevelFormat, ExternalTilesetFromXml) {
    Tileset ts;
    ts.kind = Tileset::Kind::External;
    ts.source = "Tiles/set.tsx";
    ASSERT_TRUE(readExternalTileset(ts, R"(<?xml version="1.0"?>
<tileset name="set" tilewidth="32" tileheight="16" tilecount="6" columns="3">
 <image source="Images/Tiles/set.png" width="96" height="32"/>
</tileset>)"));
    EXPECT_EQ(ts.kind, Tileset::Kind::Sheet);
    EXPECT_EQ(ts.image, "Images/Tiles/set.png");
    EXPECT_EQ(ts.lastId(), 6u);
    EXPECT_TRUE(sheetFrame(ts, 6));
    Tileset broken;
    EXPECT_FALSE(readExternalTileset(broken, "<tileset"));
}
