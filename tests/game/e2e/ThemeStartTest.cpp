// The start of the first level of each of the seven themes in the headless game, two seconds in:
// every picture on screen is found, and the screenshot shows a backdrop and a ground, not the bare
// screen. The screenshots stay in the temporary folder ("brummo_theme_<theme>.png") to look at.
#include "game/e2e/GameRunner.hpp"
#include "game/e2e/PngPixel.hpp"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>
#include <ostream>
#include <string>

namespace {

namespace fs = std::filesystem;

struct ThemeStart {
    const char* theme;
    int level; ///< the first level of the first pack in this theme
};
void PrintTo(const ThemeStart& t, std::ostream* os) {
    *os << t.theme << " (level " << t.level << ")";
}

class ThemeStarts : public ::testing::TestWithParam<ThemeStart> {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/brummo-theme-XXXXXX";
        dir = ::mkdtemp(pattern);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

} // namespace

TEST_P(ThemeStarts, TheLevelStartsWithItsPicturesOnScreen) {
    const ThemeStart& t = GetParam();
    const fs::path shot = fs::temp_directory_path() / ("brummo_theme_" + std::string(t.theme) + "_" + std::to_string(::getpid()) + ".png");
    fs::remove(shot);
    const e2e::GameRun run = e2e::runGame(
        "--simulator --screen 960x640 --scene Scenes.GameScene --params "
        "'{\"appID\":\"se.quorvel.trundlewop\",\"isBundled\":true}' --set levelId=" +
            std::to_string(t.level) + " --frames 130 --screenshot " + shot.string() + " --screenshot-at 120",
        dir);
    const std::string& out = run.out;
    ASSERT_TRUE(e2e::raceStarted(run, t.level));
    EXPECT_NE(out.find("frame 130 scene Scenes.GameScene"), std::string::npos) << out.substr(0, 2000);
    const auto missing = out.find("image not found");
    EXPECT_EQ(missing, std::string::npos) << out.substr(missing == std::string::npos ? 0 : missing, 300);
    EXPECT_EQ(out.find("image unreadable"), std::string::npos);
    ASSERT_TRUE(fs::exists(shot));
    // Content (240, 100) is the backdrop's sky above the cars; (240, 300) the ground's fill below them.
    const long sky = e2e::pixelOf(shot, 480, 200), ground = e2e::pixelOf(shot, 480, 600);
    ASSERT_GE(sky, 0);
    ASSERT_GE(ground, 0);
    EXPECT_NE(sky, 0x000000) << "the backdrop is drawn";
    EXPECT_NE(ground, 0x000000) << "the ground is drawn";
    EXPECT_NE(sky, ground);
}

INSTANTIATE_TEST_SUITE_P(SevenThemes, ThemeStarts,
                         ::testing::Values(ThemeStart{"grass", 1}, ThemeStart{"candy", 3},
                                           ThemeStart{"desert", 4}, ThemeStart{"castle", 5},
                                           ThemeStart{"ice", 6}, ThemeStart{"mushroom", 7},
                                           ThemeStart{"mountain", 8}),
                         [](const ::testing::TestParamInfo<ThemeStart>& test) {
                             return std::string(test.param.theme);
                         });
