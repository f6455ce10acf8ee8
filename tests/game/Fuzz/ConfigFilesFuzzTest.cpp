// Damaged shape sets (the packaged one and a pack's own) and string tables: what reaches the physics
// world is always usable, and a broken table leaves the game its English fallbacks.
#include "Classes/Translation.hpp"
#include "Configs/Physics/customShapes.hpp"
#include "Configs/TranslationConfig.hpp"
#include "game/Classes/GameTestEnv.hpp"
#include "game/Classes/com/fernhollow/MapTestSupport.hpp"
#include "platform/Fuzz/Mutator.hpp"
#include "platform/fs/Files.hpp"
#include "platform/physics/World.hpp"

#include <fstream>
#include <gtest/gtest.h>

using nlohmann::json;
namespace phys = platform::physics;

namespace game::test {
namespace {

// Starts each test from JSON cut or shortened to a small seed, damages it differently in each
// round and gives it to the real loader. Shape sets that come out go on to `buildAll`, which turns
// them into bodies of a physics world, while string tables are questioned through `Translation`. A
// refused input is a normal outcome; an exception, a missing body or a half-filled table is a
// failure. The round number is the one argument of `mutateText` that changes inside a loop, so the
// messages carry it.
class ConfigFilesFuzz : public GameTest {
  protected:
    static std::string resourceText(const std::string& relative) {
        auto text = platform::fs::readFile(platform::fs::resourceDir() / relative);
        EXPECT_TRUE(text) << relative;
        return text.value_or("{}");
    }
};

// Every fixture of every name goes into a body of a live world, which then steps.
void buildAll(const customShapes::ShapeSet& set, int round) {
    phys::World world(0, 30);
    for (const auto& [name, fixtures] : set.data) {
        phys::BodyDef def;
        def.x = 100;
        def.y = 100;
        // A fatal assertion returns from this helper alone, so callers have to look at
        // `HasFatalFailure()` before they go on.
        ASSERT_NO_THROW(def.fixtures = set.fixtureDefs(name)) << "round " << round;
        auto body = world.createBody(def);
        ASSERT_TRUE(body) << "round " << round;
        // Runs one past the fixture count: two fixtures ask for 0, 1, 2 and 3, and an empty list
        // still asks for 0 and 1. Indexes off either end are therefore covered.
        for (int i = 0; i <= static_cast<int>(fixtures.size()) + 1; ++i)
            (void)set.getFixtureId(name, i);
    }
    // The steps come after all bodies exist. They were all placed at the same point, so their
    // shapes can overlap while the world runs.
    for (int i = 0; i < 3; ++i)
        world.step();
}

TEST_F(ConfigFilesFuzz, DamagedShapeSetsGiveUsableFixtures) {
    const std::string packaged = resourceText("Resource/Physics/customShapes.json");
    // One car and the ground pieces: a small seed keeps each round short.
    json full = json::parse(packaged);
    // A json object iterates in key order, so these are the first three names in sorted order, or
    // fewer if the file has fewer.
    json small = json::object();
    for (auto it = full.begin(); it != full.end() && small.size() < 3; ++it)
        small[it.key()] = it.value();
    const std::vector<std::string> seeds = {small.dump()};
    maptest::CapturedWarnings quiet;
    for (int round = 0; round < 2000; ++round) {
        const std::string text = fuzz::mutateText(seeds, 111, round);
        const json j = json::parse(text, nullptr, false);
        // With exceptions turned off, `parse` marks broken text as discarded. Such text is skipped
        // because `shapesFromJson` takes a parsed value; the pack test below sends raw bytes
        // through the file reader.
        if (j.is_discarded()) continue;
        // One scale per round: 1e300 in rounds 0, 5, 10 and so on, 0.5 in the others. The extreme
        // one tries numbers far beyond what a float can hold.
        for (double scale : {round % 5 == 0 ? 1e300 : 0.5}) {
            customShapes::ShapeSet set;
            ASSERT_NO_THROW(set = customShapes::shapesFromJson(j, scale, "fuzz")) << "round " << round;
            buildAll(set, round);
            if (HasFatalFailure()) return;
        }
    }
}

TEST_F(ConfigFilesFuzz, DamagedPackShapeFilesAreReadOrRefused) {
    const std::string packaged = resourceText("Resource/Physics/customShapes.json");
    // The first seed is cut at 4000 bytes wherever that falls, so it may be incomplete JSON before
    // any damage. The second is one complete triangle.
    const std::vector<std::string> seeds = {packaged.substr(0, 4000),
                                            R"({"bus": [{"shape": [0,0,10,0,10,10]}]})"};
    const auto file = documents() / "Resource" / "se.quorvel.trundlewop3" / "Cars" / "customShapes.json";
    std::filesystem::create_directories(file.parent_path());
    maptest::CapturedWarnings quiet;
    for (int round = 0; round < 1500; ++round) {
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the file is read back.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << fuzz::mutateText(seeds, 121, round);
        std::optional<customShapes::ShapeSet> set;
        ASSERT_NO_THROW(set = customShapes::readPackShapes("se.quorvel.trundlewop3")) << "round " << round;
        if (set) buildAll(*set, round);
        if (HasFatalFailure()) return;
    }
    // Names that climb out of the folder, are absolute or are empty. Joining "/etc" to a path
    // would replace the whole path. The results are ignored; the check is that nothing is thrown.
    for (const char* id : {"../../..", "..", "/etc", "a/../../b", ""})
        EXPECT_NO_THROW((void)customShapes::readPackShapes(id)) << id;
}

TEST_F(ConfigFilesFuzz, DamagedStringTablesLoadOrLeaveAnEmptyTable) {
    // A few keys of each category, in every language the table has: the structure without the bulk.
    json small = json::object();
    const json full = json::parse(resourceText(TranslationConfig::kPath));
    for (auto& [category, keys] : full.items()) {
        small[category] = json::object();
        // A category that is not an object stays in the seed as an empty one.
        if (!keys.is_object()) continue;
        for (auto it = keys.begin(); it != keys.end() && small[category].size() < 3; ++it)
            small[category][it.key()] = it.value();
    }
    const std::vector<std::string> seeds = {small.dump()};
    const auto file = dataDir / "TranslationConfig.json";
    for (int round = 0; round < 1000; ++round) {
        const std::string text = fuzz::mutateText(seeds, 131, round);
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
        bool ok = false;
        ASSERT_NO_THROW(ok = TranslationConfig::loadFrom(file)) << "round " << round;
        // Earlier rounds may have filled the table, so a failed load must also leave nothing of
        // the previous one behind.
        if (!ok) {
            EXPECT_TRUE(TranslationConfig::table().empty()) << "round " << round;
        }
        // The lookups run after failed loads too, so they meet an empty table as well as a damaged
        // one.
        for (int index : {-1, 146, 1000000})
            ASSERT_NO_THROW((void)Translation::getString(index, std::string("xx"))) << "round " << round;
        ASSERT_NO_THROW((void)Translation::getStringFromPackage("se.quorvel.trundlewop"))
            << "round " << round;
        ASSERT_NO_THROW((void)Translation::getStringFromPackage("../x", std::string("de")));
    }
}

} // namespace
} // namespace game::test
