// The headless game fed what a damaged or hostile world leaves behind: a save whose counters stand at
// the top of their type, and a level that names paths outside the resources.
#include "game/e2e/GameRunner.hpp"
#include "game/e2e/PngPixel.hpp"

#include <climits>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kPack = "se.quorvel.trundlewop";
constexpr long long kCounterMax = 999999999; // UserData::kCounterMax

class HostileInput : public ::testing::Test {
  protected:
    void SetUp() override { dir = e2e::tempDir("brummo-hostile"); }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

} // namespace

TEST_F(HostileInput, SavedCountersAtIntMaxComeOutOfARaceHeldNeverNegative) {
    fs::create_directories(dir / "Documents");
    std::ofstream(dir / "Documents" / "data.json") << json{
        {"gems", INT_MAX},
        {"raceCount", INT_MAX},
        {"sessions", INT_MAX},
        {"maxLevel", INT_MAX},
        {"numberOfLaunches", INT_MAX}}.dump();
    // Level 1 has never been finished here, so the finish counts a first completion too.
    const e2e::GameRun run =
        e2e::runGame(std::string("--simulator --scene Scenes.GameScene --params '{\"appID\":\"") + kPack +
                         "\",\"isBundled\":true,\"autodrive\":true}' --set levelId=1 "
                         "--frames 6000",
                     dir);
    ASSERT_TRUE(e2e::raceStarted(run, 1));
    ASSERT_TRUE(e2e::endedOn(run, "Scenes.LevelCompletedScene"));
    const json saved = run.saved();
    ASSERT_TRUE(saved.is_object()) << run.head();
    for (const char* key : {"gems", "raceCount", "sessions", "maxLevel", "numberOfLaunches"}) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(saved[key].is_number_integer());
        EXPECT_EQ(saved[key].get<long long>(), kCounterMax);
    }
}
