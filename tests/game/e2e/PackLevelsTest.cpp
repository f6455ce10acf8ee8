// Every level of every pack raced to the finish by autodrive in the headless game: the two packs that
// ship with the app from the resource folder, and the downloadable third pack from the documents
// folder, where an installed pack's levels live.
#include "game/e2e/GameRunner.hpp"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

struct PackLevel {
    const char* pack;
    bool bundled;
    int level;
};
void PrintTo(const PackLevel& p, std::ostream* os) {
    *os << p.pack << " level " << p.level;
}

std::vector<PackLevel> allLevels() {
    std::vector<PackLevel> out;
    for (auto [pack, bundled] :
         {std::tuple{"se.quorvel.trundlewop", true}, std::tuple{"se.quorvel.trundlewop2", true},
          std::tuple{"se.quorvel.trundlewop3", false}})
        for (int n = 1; n <= 8; ++n)
            out.push_back({pack, bundled, n});
    return out;
}

// The downloadable pack's levels as the source tree keeps them.
fs::path thirdPackLevels() {
    return fs::path(BRUMMO_TEST_DATA_DIR).parent_path().parent_path() / "assets" / "src" / "tree" / "Packs" /
           "se.quorvel.trundlewop3" / "Levels";
}

class PackLevels : public ::testing::TestWithParam<PackLevel> {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/brummo-pack-XXXXXX";
        dir = ::mkdtemp(pattern);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

} // namespace

TEST_P(PackLevels, AutodriveFinishesTheLevelInUnderNinetySeconds) {
    const PackLevel& p = GetParam();
    const std::string level = std::to_string(p.level);
    if (!p.bundled) {
        // Installed as the pack grid installs a download: below "Resource/<pack>/" in the documents.
        const fs::path to = dir / "Documents" / "Resource" / p.pack / "Levels";
        fs::create_directories(to);
        fs::copy(thirdPackLevels(), to, fs::copy_options::recursive);
    }
    const e2e::GameRun run =
        e2e::runGame("--simulator --scene Scenes.GameScene --params '{\"appID\":\"" + std::string(p.pack) +
                         "\",\"isBundled\":" + (p.bundled ? "true" : "false") +
                         ",\"autodrive\":true}' --set levelId=" + level + " --frames 6000",
                     dir);
    const std::string& out = run.out;
    ASSERT_TRUE(e2e::raceStarted(run, p.level));
    EXPECT_NE(out.find("frame 6000 scene Scenes.LevelCompletedScene"), std::string::npos)
        << out.substr(0, 2000);
    EXPECT_EQ(out.find("mapData error"), std::string::npos);

    std::ifstream saved(dir / "Documents" / "data.json");
    const json data = json::parse(saved, nullptr, false);
    ASSERT_TRUE(data.is_object()) << "no saved state";
    const json progress = data.value("carLevelProgress", json::object()).value(p.pack, json::object());
    const double time = progress.value(level, json::object()).value("time", 0.0);
    EXPECT_GT(time, 10000) << "a whole level takes its time";
    EXPECT_LT(time, 90000);
}

INSTANTIATE_TEST_SUITE_P(EveryPack, PackLevels, ::testing::ValuesIn(allLevels()),
                         [](const ::testing::TestParamInfo<PackLevel>& test) {
                             std::string pack = test.param.pack;
                             std::string name = pack.substr(pack.rfind('.') + 1);
                             return name + "_level" + std::to_string(test.param.level);
                         });
