// The ghost runs packaged with the app, and the fixed seed of headless runs: a child's very first race
// has a ghost to chase, and one headless command always plays the same race.
#include "game/e2e/GameRunner.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const char* const kPacks[] = {"se.quorvel.trundlewop", "se.quorvel.trundlewop2"};
const char* const kCars[] = {"icecream", "ambulance", "firetruck", "police", "ufo", "sled"};

json readJson(const fs::path& p) {
    std::ifstream f(p);
    return json::parse(f, nullptr, false);
}

double finishX(const json& level) {
    for (const auto& layer : level.value("layers", json::array()))
        for (const auto& o : layer.value("objects", json::array()))
            if (o.value("type", "") == "finish") return o.value("x", 0.0);
    return 0;
}

class PackagedGhost : public ::testing::Test {
  protected:
    void SetUp() override { root = e2e::tempDir("brummo-ghost"); }
    void TearDown() override { fs::remove_all(root); }
    fs::path root;
};

std::string raceArgs(int level, const std::string& extra = "") {
    return std::string("--simulator --scene Scenes.GameScene --params "
                       "'{\"appID\":\"se.quorvel.trundlewop\",\"isBundled\":true,\"autodrive\":true}' ") +
           "--set levelId=" + std::to_string(level) + " " + extra;
}

} // namespace

TEST(PackagedGhosts, EveryBundledLevelHasAWholeRunOfEveryCar) {
    const fs::path res = BRUMMO_RESOURCE_DIR;
    int files = 0;
    for (const char* pack : kPacks) {
        for (int level = 1; level <= 8; ++level) {
            const json map =
                readJson(res / "Resource" / pack / "Levels" / ("world" + std::to_string(level) + ".json"));
            ASSERT_FALSE(map.is_discarded()) << pack << " " << level;
            for (int car = 1; car <= 6; ++car) {
                const std::string name =
                    std::string(pack) + "_lvl" + std::to_string(level) + "_" + kCars[car - 1] + ".json";
                SCOPED_TRACE(name);
                const json g = readJson(res / "Resource" / "Levels" / "ghostData" / name);
                ASSERT_TRUE(g.is_object() && g.contains("data") && g.contains("xy"));
                const json& d = g["data"];
                EXPECT_EQ(d.value("map", 0), level);
                EXPECT_EQ(d.value("car", 0), car);
                // Driven as a child drives: not a record to despair of, and short enough to be kept.
                EXPECT_GT(d.value("time", 0.0), 15000);
                EXPECT_LT(d.value("time", 1e9), 60000);
                const json& xy = g["xy"];
                ASSERT_GT(xy.size(), 600u);
                EXPECT_DOUBLE_EQ(xy[0][0].get<double>(), d.value("xStart", -1.0));
                EXPECT_GT(xy.back()[0].get<double>(), finishX(map)) << "the ghost crosses the line";
                ++files;
            }
        }
    }
    EXPECT_EQ(files, 96);
}

TEST_F(PackagedGhost, TheFirstRaceOnAFreshDataFolderShowsThePackagedGhost) {
    const e2e::GameRun r = e2e::runGame(raceArgs(1, "--frames 300"), root / "fresh");
    ASSERT_TRUE(e2e::raceStarted(r, 1));
    EXPECT_FALSE(
        fs::exists(r.dir / "Documents" / "ghostData" / "se.quorvel.trundlewop_lvl1_icecream_user.json"));
    EXPECT_TRUE(r.logged("Loaded ghost Resource/Levels/ghostData/se.quorvel.trundlewop_lvl1_icecream.json"))
        << r.head();
    EXPECT_TRUE(e2e::endedOn(r, "Scenes.GameScene"));
}

TEST_F(PackagedGhost, OneHeadlessCommandWithOneSeedPlaysTheSameRaceTwice) {
    // Level 5 puts three computer cars, drawn and shuffled from the seed, on a track of boxes.
    auto race = [&](const std::string& seed) {
        fs::remove_all(root / "run");
        e2e::GameRun r = e2e::runGame(raceArgs(5, "--frames 5000 " + seed), root / "run");
        EXPECT_TRUE(e2e::raceStarted(r, 5));
        EXPECT_TRUE(r.logged("RaceResult winningOrder=[{")) << r.head();
        // The race's log, from its set-up to the recorded run (the start-up before it notes the time).
        const auto from = r.out.find("Map Index:");
        return from == std::string::npos ? std::string() : r.out.substr(from);
    };
    const std::string seven = race("--seed 7");
    ASSERT_FALSE(seven.empty());
    EXPECT_TRUE(seven == race("--seed 7")) << "the same seed, the same race";
    const std::string byDefault = race("");
    EXPECT_TRUE(byDefault == race("")) << "a headless run without --seed is seeded alike too";
    EXPECT_TRUE(byDefault == race("--seed 1"));
}
