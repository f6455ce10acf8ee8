// The race as a child plays it, through the headless game and an input script of touches: the right
// pedal held from the start to the finish of level 1, and the pause overlay's resume and restart.
// Each run checks what the child would see: the screen reached (the final status line), the best
// time saved in data.json, the recorded run that becomes the next ghost, a screenshot's key pixels.
#include "game/e2e/GameRunner.hpp"
#include "game/e2e/PngPixel.hpp"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kPack = "se.quorvel.trundlewop";

// The content area is 480 x 320 on a 960 x 640 screen. The controls stand 40 from the bottom: the
// right pedal 40 from the right edge, the left one 125; the pause button 36.4 from the top left; the
// pause overlay's buttons at the centre, quit 100 to the left, restart in the middle, resume 100 right.
constexpr const char* kScreen = "960x640";
constexpr const char* kRightPedal = "440 280";
constexpr const char* kPauseButton = "36 36";
constexpr const char* kResume = "340 160";
constexpr const char* kRestart = "240 160";

using e2e::GameRun;

// The level's best time in data.json; 0 when there is none.
double bestTime(const GameRun& r) {
    json d = r.saved();
    const json* t = d.is_object() ? &d : nullptr;
    for (const char* key : {"carLevelProgress", kPack, "1", "time"}) {
        if (!t || !t->is_object() || !t->contains(key)) return 0;
        t = &(*t)[key];
    }
    return t->is_number() ? t->get<double>() : 0;
}

class RaceInput : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/brummo-e2e-XXXXXX";
        root = ::mkdtemp(pattern);
    }
    void TearDown() override { fs::remove_all(root); }

    /// Level 1 of the first pack, played by `script` for `frames` frames in data folder `name`.
    GameRun play(const std::string& name, const std::string& script, int frames,
                 const std::string& extra = "") {
        const fs::path input = root / (name + ".txt");
        std::ofstream(input) << script;
        return e2e::runGame(std::string("--simulator --screen ") + kScreen +
                                " --scene Scenes.GameScene --params '{\"appID\":\"" + kPack +
                                "\",\"isBundled\":true}' --set levelId=1 --frames " + std::to_string(frames) +
                                " --input " + input.string() + " " + extra,
                            root / name);
    }

    fs::path root;
};

// The pedal held from just after the start until well past the finish.
std::string pedalScript(int downAt = 60) {
    return "# the right pedal, held\n" + std::to_string(downAt) + " down " + kRightPedal + "\n5800 up " +
           kRightPedal + "\n";
}

// The finish line's x in the packaged level 1.
double finishX() {
    std::ifstream f(fs::path(BRUMMO_RESOURCE_DIR) / "Resource" / kPack / "Levels" / "world1.json");
    json level = json::parse(f, nullptr, false);
    for (const auto& layer : level.value("layers", json::array()))
        for (const auto& o : layer.value("objects", json::array()))
            if (o.value("type", "") == "finish") return o.value("x", 0.0);
    return 0;
}

} // namespace

TEST_F(RaceInput, TheRightPedalDrivesThePlayersCarFromStartToFinish) {
    // Untouched, the car stands at the start: the pedal does the driving.
    GameRun idle = play("idle", "", 6000);
    ASSERT_TRUE(e2e::raceStarted(idle, 1));
    EXPECT_EQ(idle.status(), "frame 6000 scene Scenes.GameScene");
    EXPECT_EQ(bestTime(idle), 0);

    GameRun r = play("pedal", pedalScript(), 6000);
    EXPECT_NE(r.out.find("Autodrive Enabled: false"), std::string::npos);
    EXPECT_EQ(r.status(), "frame 6000 scene Scenes.LevelCompletedScene") << r.out.substr(0, 3000);
    const double best = bestTime(r);
    EXPECT_GT(best, 20000) << "a whole level takes its time";
    EXPECT_LT(best, 90000);

    // The recorded run the results screen saves as the next ghost: this race, to the finish.
    std::string ghostPath, ghostText;
    if (auto fp = r.out.find("filepath="); fp != std::string::npos)
        ghostPath = r.out.substr(fp + 9, r.out.find(' ', fp) - fp - 9);
    const fs::path ghostFile = r.dir / "Documents" / ghostPath;
    if (!ghostPath.empty() && fs::is_regular_file(ghostFile)) {
        // The results screen, once it has its buttons, writes the file itself.
        std::ifstream f(ghostFile);
        ghostText.assign(std::istreambuf_iterator<char>(f), {});
    } else if (auto at = r.out.find("RaceResult formattedData "); at != std::string::npos) {
        // Until then its stand-in logs the run, and the test saves it in the screen's place.
        const auto from = at + std::string("RaceResult formattedData ").size();
        ghostText = r.out.substr(from, r.out.find(" [", from) - from);
    }
    const json ghost = json::parse(ghostText, nullptr, false);
    EXPECT_EQ(ghostPath, std::string("ghostData/") + kPack + "_lvl1_icecream_user.json");
    ASSERT_TRUE(ghost.is_object() && ghost.contains("data") && ghost.contains("xy"))
        << ghost.dump().substr(0, 300);
    EXPECT_EQ(ghost["data"].value("map", 0), 1);
    EXPECT_EQ(ghost["data"].value("car", 0), 1);
    EXPECT_DOUBLE_EQ(ghost["data"].value("time", 0.0), best);
    ASSERT_FALSE(ghost["xy"].empty());
    EXPECT_GT(ghost["xy"].back()[0].get<double>(), finishX()) << "the run ends past the finish line";

    // Raced again, the saved run drives along as the ghost.
    fs::create_directories(ghostFile.parent_path());
    if (!fs::is_regular_file(ghostFile)) std::ofstream(ghostFile) << ghostText;
    GameRun again = play("pedal", pedalScript(), 6000);
    EXPECT_NE(again.out.find("Loaded ghost " + ghostPath), std::string::npos);
    EXPECT_EQ(again.status(), "frame 6000 scene Scenes.LevelCompletedScene");
}

TEST_F(RaceInput, PauseResumeAndRestartThroughThePauseOverlay) {
    GameRun clean = play("clean", pedalScript(), 6000);
    ASSERT_TRUE(e2e::raceStarted(clean, 1));
    const double cleanTime = bestTime(clean);
    ASSERT_GT(cleanTime, 0) << clean.status();

    // Paused for ten seconds with the pedal still held, then resumed: the overlay covers the race, and
    // the paused time is not raced time.
    const std::string pause = std::string("300 down ") + kPauseButton + " 1\n302 up " + kPauseButton + " 1\n";
    const std::string resume = std::string("900 down ") + kResume + " 1\n902 up " + kResume + " 1\n";
    const fs::path shot = root / "paused.png";
    GameRun paused = play("paused", pedalScript() + pause + resume, 6600,
                          "--screenshot " + shot.string() + " --screenshot-at 600");
    EXPECT_EQ(paused.status(), "frame 6600 scene Scenes.LevelCompletedScene");
    EXPECT_NEAR(bestTime(paused), cleanTime, 17) << "ten paused seconds do not count";
    // The overlay's white panel below its three buttons, over the darkened race.
    EXPECT_EQ(e2e::pixelOf(shot, 480, 430), 0xFFFFFF);
    const long sky = e2e::pixelOf(shot, 480, 150);
    ASSERT_GE(sky, 0);
    EXPECT_LT(((sky >> 16) & 0xFF) + ((sky >> 8) & 0xFF) + (sky & 0xFF), 3 * 128) << "the sky, darkened";

    // Paused and restarted: the race is built afresh and its clock starts again at the new landing.
    const std::string restart = std::string("500 down ") + kPauseButton + " 1\n502 up " + kPauseButton +
                                " 1\n550 up " + kRightPedal + "\n600 down " + kRestart + " 1\n602 up " +
                                kRestart + " 1\n800 down " + kRightPedal + "\n";
    GameRun restarted = play("restarted", std::string("60 down ") + kRightPedal + "\n" + restart, 7000);
    EXPECT_EQ(restarted.count("Map Index: 1"), 2) << "built once, and once more for the restart";
    EXPECT_EQ(restarted.status(), "frame 7000 scene Scenes.LevelCompletedScene");
    EXPECT_GT(bestTime(restarted), 20000);
    EXPECT_LT(bestTime(restarted), cleanTime + 5000) << "timed from the restart, not from the first start";
}
