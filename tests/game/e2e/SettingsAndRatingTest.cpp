// The settings window and the rating prompt in the headless game, by touch alone from the first pack's
// level screen: the cogwheel, the parental gate answered, the music switched off and the window closed
// (saved in data.json, silent on the next start); and the rating prompt offered on the level screen once
// five minutes have been played, answered "no", and not offered again within its back-off.
#include "game/e2e/GameRunner.hpp"

#include "Widgets/RatingPopup.hpp"

#include <ctime>
#include <optional>

namespace {

using e2e::GameRun;
namespace fs = std::filesystem;

// On a 960 x 640 screen the content area is 480 x 320: the level screen's cogwheel in the top-right
// corner, the gate's pad in the middle, the settings window's music switch and its close button.
constexpr const char* kArgs = "--screen 960x640 --scene Scenes.LevelScene "
                              "--params '{\"appID\":\"se.quorvel.trundlewop\",\"isBundled\":true}'";
const std::string kCog = "461 19", kMusicLeftHalf = "366 100", kClose = "450 12", kTile1 = "100 160";

std::string tap(int frame, const std::string& at) {
    return std::to_string(frame) + " down " + at + "\n" + std::to_string(frame + 2) + " up " + at + "\n";
}
std::string key(int digit) {
    const int row = (digit - 1) / 3, col = (digit - 1) % 3;
    return std::to_string(240 + (col - 1) * 84) + " " + std::to_string(199 + (row - 1) * 59);
}
// The cogwheel at `frame`, the digit once the gate has faded in.
std::string throughTheGate(int frame, int digit) {
    return tap(frame, kCog) + tap(frame + 40, key(digit));
}

class SettingsAndRating : public ::testing::Test {
  protected:
    void SetUp() override { root = e2e::tempDir("brummo-settings"); }
    void TearDown() override { fs::remove_all(root); }
    GameRun play(const std::string& name, const std::string& script, int frames,
                 const std::string& extra = {}) {
        const fs::path input = root / (name + ".txt");
        std::ofstream(input) << script;
        return e2e::runGame(std::string(kArgs) + " --frames " + std::to_string(frames) + " --input " +
                                input.string() + " " + extra,
                            root / name);
    }
    /// The gate's question is the same in every headless run (one seed): the one digit that opens it.
    std::optional<int> gateDigit(int& opened) {
        std::optional<int> found;
        opened = 0;
        for (int d = 2; d <= 9; ++d) {
            GameRun r = play("probe" + std::to_string(d), throughTheGate(60, d), 200);
            if (r.logged("Settings window shown")) {
                found = d;
                ++opened;
            }
        }
        return found;
    }
    fs::path root;
};

TEST_F(SettingsAndRating, MusicSwitchedOffBehindTheGateIsSavedAndSilentOnTheNextStart) {
    int opened = 0;
    const auto digit = gateDigit(opened);
    ASSERT_TRUE(digit) << "no answer opened the settings window from the level screen's cogwheel";
    EXPECT_EQ(opened, 1) << "only the right answer opens it";

    GameRun r = play("music", throughTheGate(60, *digit) + tap(170, kMusicLeftHalf) + tap(210, kClose), 320);
    ASSERT_TRUE(r.logged("Settings window shown")) << r.head();
    EXPECT_TRUE(e2e::endedOn(r, "Scenes.LevelScene")) << "closing goes back to the level screen";
    const auto saved = r.saved();
    ASSERT_TRUE(saved.is_object()) << r.head();
    EXPECT_EQ(saved.value("musicSetting", true), false);
    EXPECT_EQ(saved.value("soundSetting", false), true);

    // The next start, in the same folder: the music channel is set silent before any screen plays.
    GameRun next = e2e::runGame(std::string(kArgs) + " --simulator --frames 30", r.dir);
    EXPECT_TRUE(e2e::endedOn(next, "Scenes.LevelScene"));
    EXPECT_TRUE(next.logged("Audio volumes: music 0 sound 1")) << next.head();
}

TEST_F(SettingsAndRating, ThePromptComesAfterFiveMinutesAndNoKeepsItAway) {
    // The prompt's mascot, and so its "no" button's place, follow the local date of the run.
    const std::time_t when = std::time(nullptr) + 310;
    std::tm local{};
    localtime_r(&when, &local);
    const game::RatingMascot& m = game::mascotFor(local.tm_mon + 1, local.tm_mday);
    const double bubbleX = std::max(371.025 / 2, 480 - m.frameWidth / 2.0 + 18 - 371.025 / 2);
    const double bubbleY = 320 - m.frameHeight / 4.0 - 16;
    const std::string no =
        std::to_string(static_cast<int>(bubbleX - 76)) + " " + std::to_string(static_cast<int>(bubbleY + 34));

    // The level screen is built anew on every visit: at 302 s of play, a level tile and back from the car
    // choice bring it back and the prompt comes; 20 s after "no" the same again, and no prompt.
    const int t = 18120, later = t + 1200;
    auto visit = [](int frame) { return tap(frame, kTile1) + std::to_string(frame + 60) + " key back\n"; };
    const std::string script = visit(t) + tap(t + 200, no) + visit(later);
    const fs::path shot = fs::temp_directory_path() / "brummo_rating_prompt_e2e.png";
    GameRun r =
        play("rating", script, later + 300,
             "--simulator --screenshot " + shot.string() + " --screenshot-at " + std::to_string(t + 180));
    // The level screen weighs the rule on each of its three showings: at the start, at 302 s, after "no".
    ASSERT_EQ(r.count("[Rating Popup] Conditions:"), 3) << r.head();
    EXPECT_TRUE(r.logged("Conditions:\nSeconds: 0/300\nSession length: 0/120")) << r.head();
    EXPECT_EQ(r.count("The rating prompt is shown"), 1) << "offered once, not again within the back-off";
    EXPECT_TRUE(r.logged("The rating prompt was answered no")) << r.head();
    EXPECT_TRUE(r.logged("Conditions:\nSeconds: -5")) << "600 s taken off the count after \"no\"";
    EXPECT_TRUE(e2e::endedOn(r, "Scenes.LevelScene"));
    EXPECT_TRUE(fs::exists(shot));
    const auto saved = r.saved(); // the run's end saves it
    ASSERT_TRUE(saved.is_object());
    EXPECT_EQ(saved.value("rateApp", true), false);
    EXPECT_EQ(saved.value("numberOfLaunches", 0), 1);
    EXPECT_LT(saved.value("noRatingSecondsPlayed", 0), 0) << "the back-off is kept";
}

} // namespace
