// The game binary run headless as a player would start it.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

namespace {

// The status stays -1 when the process could not be started. Otherwise it is the raw wait status
// from pclose(), not the exit code, so compare it only with 0.
struct GameRun {
    int status = -1;
    std::string output;
};

// The dummy drivers let SDL start without a display or sound device. The arguments pass through a
// shell unquoted, so paths in them must not contain spaces. Output is read to its end before
// pclose(), so the game cannot block on a full pipe.
GameRun runGame(const std::string& args) {
    std::string command =
        std::string("SDL_VIDEODRIVER=dummy SDL_RENDER_DRIVER=software SDL_AUDIODRIVER=dummy ") +
        BRUMMO_GAME_BINARY + " " + args + " 2>&1";
    GameRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        run.output.append(buffer, n);
    run.status = ::pclose(pipe);
    return run;
}

nlohmann::json readJson(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return nlohmann::json::parse(s.str(), nullptr, false);
}

class MainTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A writable array, because mkdtemp() replaces the X characters in place. Each test gets
        // its own folder.
        char pattern[] = "/tmp/brummo-main-XXXXXX";
        dir = ::mkdtemp(pattern);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
};

} // namespace

TEST_F(MainTest, FirstStartWritesTheNewInstallAndASuspendSavesTheRun) {
    // The temporary stream closes at the end of this statement, so the script is on disk before
    // the game starts.
    std::ofstream(dir / "script.txt") << "30 suspend\n31 resume\n";
    GameRun run = runGame("--headless --frames 60 --data-dir " + dir.string() + " --set gems=42 --input " +
                          (dir / "script.txt").string());
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("frame 60 scene"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Current LOG LEVELS:"), std::string::npos);
    auto saved = readJson(dir / "Documents" / "data.json");
    ASSERT_TRUE(saved.is_object()) << run.output;
    EXPECT_EQ(saved["gems"], 42);
    EXPECT_EQ(saved["sessions"], 2) << "the first run is session 2";
    EXPECT_EQ(saved["numberOfLaunches"], 1);
}

TEST_F(MainTest, HelpAndBadOptions) {
    GameRun help = runGame("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.output.find("--data-dir"), std::string::npos);
    GameRun bad = runGame("--no-such-option");
    EXPECT_NE(bad.status, 0);
}
