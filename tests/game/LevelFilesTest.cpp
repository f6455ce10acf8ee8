// The level maps, their physics shapes and the pictures they name are data the race trusts;
// the checker beside the generator holds the rules, and these tests keep it and the files honest.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>

namespace {

// tests/data lies two folders below the repository root
const std::filesystem::path kLevelsTool =
    std::filesystem::path(BRUMMO_TEST_DATA_DIR).parent_path().parent_path() / "assets" / "levels";

int runChecker(const std::string& args) {
    const std::string cmd = "python3 '" + (kLevelsTool / "check_levels.py").string() + "' " + args;
    const int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(LevelFilesTest, EveryLevelAndTheShapesPassTheChecker) {
    EXPECT_EQ(runChecker(""), 0);
}

TEST(LevelFilesTest, CheckerCatchesEveryKnownBreak) {
    EXPECT_EQ(runChecker("--self-test"), 0);
}

// The race reads the bundled packs from the built resource tree, so the asset build must
// have copied every level there, and each must decode with the loader's JSON library.
TEST(LevelFilesTest, BuiltTreeHoldsEveryBundledLevel) {
    const std::filesystem::path root(BRUMMO_RESOURCE_DIR);
    for (const char* pack : {"se.quorvel.trundlewop", "se.quorvel.trundlewop2"}) {
        for (int n = 1; n <= 8; ++n) {
            const auto path = root / "Resource" / pack / "Levels" / ("world" + std::to_string(n) + ".json");
            std::ifstream in(path);
            ASSERT_TRUE(in) << path;
            const auto map = nlohmann::json::parse(in, nullptr, false);
            ASSERT_FALSE(map.is_discarded()) << path;
            bool player = false;
            for (const auto& layer : map.at("layers"))
                player = player || layer.value("name", "") == "Player";
            EXPECT_TRUE(player) << path;
        }
    }
    EXPECT_TRUE(std::filesystem::exists(root / "Resource" / "Physics" / "customShapes.json"));
}

} // namespace
