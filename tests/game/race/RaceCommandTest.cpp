// The race as a player would start it from the command line: the headless game races level 1 with
// autodrive, stores the best time, ends on the results screen, and a saved run becomes the next ghost.
#include "game/e2e/GameRunner.hpp"

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

e2e::GameRun run(const std::filesystem::path& dataDir) {
    const e2e::GameRun r =
        e2e::runGame("--simulator --scene Scenes.GameScene --params "
                     "'{\"appID\":\"se.quorvel.trundlewop\",\"isBundled\":true,\"autodrive\":true}'"
                     " --set levelId=1 --frames 12000",
                     dataDir);
    return r;
}

} // namespace

TEST(RaceCommand, AutodriveRaceEndsOnTheResultsScreenAndItsRunBecomesTheGhost) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("brummo_race_command_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    e2e::GameRun first = run(dir);
    ASSERT_TRUE(e2e::raceStarted(first, 1));
    std::string out = first.out;
    EXPECT_NE(out.find("frame 12000 scene Scenes.LevelCompletedScene"), std::string::npos)
        << out.substr(0, 2000);
    EXPECT_NE(out.find("RaceResult winningOrder=["), std::string::npos);

    std::ifstream saved(dir / "Documents" / "data.json");
    nlohmann::json data = nlohmann::json::parse(saved, nullptr, false);
    ASSERT_TRUE(data.is_object());
    EXPECT_GT(data["carLevelProgress"]["se.quorvel.trundlewop"]["1"]["time"].get<double>(), 0);

    // The recorded run and its file name, as the results screen would save them.
    const std::string mark = "RaceResult formattedData ";
    const auto at = out.find(mark);
    ASSERT_NE(at, std::string::npos);
    const auto end = out.find(" [", at);
    const std::string ghost = out.substr(at + mark.size(), end - at - mark.size());
    const auto fp = out.find("filepath=");
    ASSERT_NE(fp, std::string::npos);
    const std::string path = out.substr(fp + 9, out.find(' ', fp) - fp - 9);
    EXPECT_EQ(path, "ghostData/se.quorvel.trundlewop_lvl1_icecream_user.json");
    std::ofstream(dir / "Documents" / path) << ghost;

    out = run(dir).out;
    EXPECT_NE(out.find("Loaded ghost " + path), std::string::npos);
    EXPECT_NE(out.find("frame 12000 scene Scenes.LevelCompletedScene"), std::string::npos);
    std::filesystem::remove_all(dir);
}
