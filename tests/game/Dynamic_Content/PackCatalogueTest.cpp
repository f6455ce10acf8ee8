/*
 * Checks the pack catalogue: which packs it lists, from which source, and which pack numbers are
 * taken from it. The first test uses the packaged catalogue and a real start-up, the second passes
 * small JSON documents to the parsing rule alone.
 */
#include "Dynamic_Content/Classes/PackCatalogue.hpp"

#include "Classes/Startup.hpp"
#include "game/Classes/GameTestEnv.hpp"

namespace game::test {

using nlohmann::json;
using PackCatalogueTest = GameTest;

TEST_F(PackCatalogueTest, StartUpReadsThePackNumbersOfTheThreePacks) {
    auto catalogue = PackCatalogue::read();
    ASSERT_TRUE(catalogue);
    std::map<std::string, std::string> sources;
    // Adverts are skipped, and an entry that names no source counts as remote.
    for (const auto& e : (*catalogue)["apps"])
        if (e.value("source", "") != "advertisement") sources[e["package"]] = e.value("source", "remote");
    EXPECT_EQ(sources, (std::map<std::string, std::string>{{"se.quorvel.trundlewop", "bundled"},
                                                           {"se.quorvel.trundlewop2", "bundledLocked"},
                                                           {"se.quorvel.trundlewop3", "remote"}}));

    // The lookups below come after start-up, which reads the numbers. An unknown package gives no
    // number, not 0.
    Startup::run({});
    EXPECT_EQ(PackCatalogue::packNumberFor("se.quorvel.trundlewop"), 1);
    EXPECT_EQ(PackCatalogue::packNumberFor("se.quorvel.trundlewop2"), 2);
    EXPECT_EQ(PackCatalogue::packNumberFor("se.quorvel.trundlewop3"), 3);
    EXPECT_FALSE(PackCatalogue::packNumberFor("se.quorvel.unknown"));
}

TEST(PackCatalogueRules, OnlyEntriesWithAPackageAndAWholePackNumberCount) {
    json catalogue = json::parse(R"({"apps": [
        {"package": "a", "packID": 1},
        {"package": "b", "packID": "2"},
        {"package": "c", "packID": 2.5},
        {"packID": 4},
        {"package": 5, "packID": 5},
        {"package": "f"},
        7,
        {"package": "g", "packID": 0, "source": "advertisement"}
    ]})");
    // Numbers given as text or as fractions do not count, nor do entries without a text package.
    // Zero is a valid number, and an advert keeps its entry.
    EXPECT_EQ(PackCatalogue::packNumbersOf(catalogue), (std::map<std::string, int>{{"a", 1}, {"g", 0}}));
    EXPECT_TRUE(PackCatalogue::packNumbersOf(json::parse(R"({"apps": {}})")).empty());
    EXPECT_TRUE(PackCatalogue::packNumbersOf(json::array()).empty());
}

} // namespace game::test
