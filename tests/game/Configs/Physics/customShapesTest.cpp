/*
 * Checks how physics shapes are read from JSON, scaled and looked up by name. The packaged data
 * comes through physicsData(), pack data through readPackShapes() from the documents folder, and
 * the broken cases go straight into shapesFromJson(). Bad input is never an error for the caller:
 * the faulty part is left out and a warning is logged, so the tests check both what remains and
 * what was warned about.
 */
#include "Configs/Physics/customShapes.hpp"

#include "game/Classes/GameTestEnv.hpp"
#include "game/Classes/com/fernhollow/MapTestSupport.hpp"
#include "platform/fs/Files.hpp"

#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace game::customShapes;
using nlohmann::json;

namespace {
class ShapesTest : public game::test::GameTest {
  protected:
    void SetUp() override {
        GameTest::SetUp();
        // Shapes loaded by one test must not serve the next.
        resetShapeCache();
    }
};
} // namespace

TEST_F(ShapesTest, PackagedFiretruckAtHalfScale) {
    ShapeSet set = physicsData(0.5);
    auto fixtures = set.get("firetruck");
    ASSERT_EQ(fixtures.size(), 10u);
    EXPECT_EQ(fixtures[0].shape, (std::vector<double>{12, -34.25, 12, 50.25, -13, 50.25, -13, -34.25}));
    EXPECT_EQ(fixtures[0].filter.groupIndex, -1);
    EXPECT_DOUBLE_EQ(fixtures[1].friction, 5);
    EXPECT_TRUE(fixtures[7].isSensor);
    EXPECT_FALSE(fixtures[0].isSensor);
    // Fixture ids are asked for by a number that starts at 1, while the vector starts at 0: number
    // 8, the roof, is fixtures[7], the sensor checked above. Number 11 is past the ten fixtures
    // and gives an empty string, as an unknown name does.
    EXPECT_EQ(set.getFixtureId("firetruck", 8), "roof");
    EXPECT_EQ(set.getFixtureId("firetruck", 7), "front");
    EXPECT_EQ(set.getFixtureId("firetruck", 10), "rear");
    EXPECT_EQ(set.getFixtureId("firetruck", 11), "");
    EXPECT_EQ(set.getFixtureId("nothing", 1), "");
    for (const char* name :
         {"icecreamtruck", "ambulance", "firetruck", "policecar", "ufo", "sled", "ramp", "hill"})
        EXPECT_FALSE(set.get(name).empty()) << name;
    EXPECT_EQ(set.fixtureDefs("firetruck").size(), 10u);
}

TEST_F(ShapesTest, EveryCallGivesAnIndependentCopy) {
    ShapeSet a = physicsData(1), b = physicsData(1);
    // A reference into the data of `a`, so the loop below really changes that set. Neither the set
    // taken earlier nor one taken afterwards may see the flipped signs.
    auto& ramp = a.data["ramp"][0].shape;
    double before = b.data["ramp"][0].shape[0];
    for (double& v : ramp)
        v = -v;
    EXPECT_EQ(b.data["ramp"][0].shape[0], before);
    EXPECT_EQ(physicsData(1).data["ramp"][0].shape[0], before);
}

TEST_F(ShapesTest, UnknownNameGivesNothingWithAWarning) {
    // The capture has to exist before the call whose warning it should hold.
    maptest::CapturedWarnings warnings;
    EXPECT_TRUE(physicsData(1).get("rocket").empty());
    EXPECT_TRUE(warnings.has("no physics shape named rocket"));
}

TEST_F(ShapesTest, BrokenFixturesAreLeftOutBeforeTheyReachThePhysics) {
    // Each row pairs one faulty fixture with a piece of the warning it must cause. For example,
    // categoryBits of 70000 does not fit into 16 bits, which end at 65535. The empty text stands
    // for a polygon that is built in the loop.
    struct Case {
        const char* fixture;
        const char* warning;
    } cases[] = {
        {R"({"shape":[1,2,3]})", "at least three x, y pairs"},
        {R"({"shape":[0,0,10,0,10,"x"]})", "not a usable number"},
        {R"({"shape":[0,0,10,0,10,1e300]})", "not a usable number"},
        {R"({"radius":-4})", "neither a shape nor a usable radius"},
        {R"({"density":-1,"radius":4})", "density, friction or bounce"},
        {R"({"filter":{"categoryBits":70000},"radius":4})", "filter out of range"},
        {R"(7)", "not an object"},
        {"", "more than 256 corners"},
    };
    for (auto& c : cases) {
        maptest::CapturedWarnings warnings;
        json fixture = *c.fixture ? json::parse(c.fixture) : json{{"shape", json::array()}};
        // 257 corners are one more than allowed. They lie on a circle of radius 50 in steps of
        // 0.02 radians, and the last angle, 5.12, is short of a full turn, so no corner repeats
        // and only the count is wrong.
        if (!*c.fixture)
            for (int i = 0; i < 257; ++i)
                fixture["shape"].insert(fixture["shape"].end(), {std::cos(i * 0.02) * 50, std::sin(i * 0.02) * 50});
        // The faulty fixture comes first and a good one second. Only the faulty one is dropped, so
        // the roof moves up to number 1, and its radius of 10 becomes 5 at scale 0.5.
        json j = {{"car", {fixture, json::parse(R"({"pe_fixture_id":"roof","radius":10})")}}};
        ShapeSet set = shapesFromJson(j, 0.5, "test");
        ASSERT_EQ(set.get("car").size(), 1u) << c.fixture;
        EXPECT_EQ(set.getFixtureId("car", 1), "roof");
        EXPECT_DOUBLE_EQ(set.get("car")[0].radius, 5);
        EXPECT_TRUE(warnings.has(c.warning)) << c.fixture << "\n" << warnings.all();
    }
    maptest::CapturedWarnings warnings;
    EXPECT_TRUE(shapesFromJson(json::array(), 1, "test").data.empty());
    EXPECT_TRUE(shapesFromJson(json{{"car", 5}}, 1, "test").data.empty());
    // A pack car of thousands of fixtures would make every race step crawl.
    EXPECT_TRUE(shapesFromJson(json{{"car", json::array()}}, 1, "test").data.count("car"));
    // One fixture too many drops the whole car, unlike a single broken fixture. An empty list,
    // checked just above, is valid and keeps the name.
    EXPECT_FALSE(shapesFromJson(json{{"car", std::vector<json>(257, json{{"radius", 4}})}}, 1, "test").data.count("car"));
    EXPECT_TRUE(warnings.has("more than 256 fixtures")) << warnings.all();
    EXPECT_EQ(warnings.lines.size(), 3u);
}

TEST_F(ShapesTest, PackShapesComeFromTheDocumentsAtHalfScale) {
    auto dir = documents() / "Resource" / "pack" / "Cars";
    std::filesystem::create_directories(dir);
    // The temporary stream closes at the end of the statement, so the file is complete before it
    // is read.
    std::ofstream(dir / "customShapes.json")
        << R"({"bus":[{"pe_fixture_id":"","shape":[0,0,100,0,100,50]}]})";
    auto set = readPackShapes("pack");
    ASSERT_TRUE(set);
    // The caller passes no scale: pack shapes are halved by the reader itself, so 100 becomes 50
    // and 50 becomes 25.
    EXPECT_EQ(set->get("bus")[0].shape, (std::vector<double>{0, 0, 50, 0, 50, 25}));
    maptest::CapturedWarnings warnings;
    // A missing pack, a name that climbs out of the folder and unreadable JSON each give nothing,
    // with three warnings in total.
    EXPECT_FALSE(readPackShapes("other"));
    EXPECT_FALSE(readPackShapes("../../etc"));
    std::ofstream(dir / "customShapes.json") << "{broken";
    EXPECT_FALSE(readPackShapes("pack"));
    EXPECT_EQ(warnings.lines.size(), 3u) << warnings.all();
}
