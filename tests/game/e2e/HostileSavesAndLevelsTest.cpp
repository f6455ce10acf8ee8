// The headless game fed what a damaged or hostile world leaves behind: a save whose counters stand at
// the top of their type, and a level that names paths outside the resources.
#include "game/e2e/GameRunner.hpp"
#include "game/e2e/PngPixel.hpp"

#include <SDL.h>
#include <SDL_image.h>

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

TEST_F(HostileInput, ALevelWhoseThemeClimbsOutOfTheResourcesRacesOnTheDefaultTheme) {
    // A bright red backdrop outside the resource tree, where the hostile theme points.
    fs::create_directories(dir / "evil");
    {
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_ARGB8888);
        SDL_FillRect(s, nullptr, 0xFFFF0000);
        IMG_SavePNG(s, (dir / "evil" / "parallax.png").c_str());
        SDL_FreeSurface(s);
    }
    std::string climb;
    for (int i = 0; i < 24; ++i)
        climb += "../";
    const std::string theme = climb + (dir / "evil").relative_path().string();

    // Level 1 of the first pack (grass), installed as a downloaded pack with its theme swapped.
    std::ifstream in(fs::path(BRUMMO_RESOURCE_DIR) / "Resource" / kPack / "Levels" / "world1.json");
    json level = json::parse(in, nullptr, false);
    ASSERT_TRUE(level.is_object());
    for (auto& p : level["properties"])
        if (p.value("name", "") == "theme") p["value"] = theme;
    const std::string pack = "se.quorvel.trundlewop3";
    fs::create_directories(dir / "hostile" / "Documents" / "Resource" / pack / "Levels");
    std::ofstream(dir / "hostile" / "Documents" / "Resource" / pack / "Levels" / "world1.json")
        << level.dump();

    auto race = [&](const std::string& appId, bool bundled, const char* name) {
        const fs::path shot = dir / (std::string(name) + ".png");
        e2e::GameRun run = e2e::runGame(
            "--simulator --screen 960x640 --scene Scenes.GameScene --params '{\"appID\":\"" + appId +
                "\",\"isBundled\":" + (bundled ? "true" : "false") +
                "}' --set levelId=1 --frames 130 --screenshot " + shot.string() + " --screenshot-at 120",
            dir / name);
        return std::make_pair(run, shot);
    };
    const auto [hostile, hostileShot] = race(pack, false, "hostile");
    ASSERT_TRUE(e2e::raceStarted(hostile, 1));
    ASSERT_TRUE(e2e::endedOn(hostile, "Scenes.GameScene"));
    EXPECT_TRUE(hostile.logged("is not a theme folder's name, using grass")) << hostile.head();
    EXPECT_EQ(hostile.out.find("image not found"), std::string::npos) << hostile.head();

    const auto [grass, grassShot] = race(kPack, true, "grass");
    ASSERT_TRUE(e2e::raceStarted(grass, 1));
    // The sky above the cars is the grass backdrop's, not the red picture outside.
    const long sky = e2e::pixelOf(hostileShot, 480, 200);
    EXPECT_NE(sky, 0xFF0000);
    EXPECT_EQ(sky, e2e::pixelOf(grassShot, 480, 200));
}
