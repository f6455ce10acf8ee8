// The headless game against a live `brummo-server`: the identity it gets at start-up is saved, a finished
// race's statistics and best time reach the database, an unhandled error reaches the error path once,
// and `make run`'s script brings the service up beside the game and takes it down after.
#include "Storage.hpp"
#include "server/ServiceFixture.hpp"

#include <arpa/inet.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <sys/socket.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using server::Table;

// Inside single quotes the shell takes everything literally except the quote itself. That one is
// written as close, escaped quote, reopen: a'b becomes 'a'\''b'.
std::string shellQuote(const std::string& s) {
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs a command; its standard output and exit status.
std::pair<std::string, int> run(const std::string& command) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return {"", -1};
    char buf[4096];
    // Reads to the end of the output before `pclose`, so the command can't block on a full pipe.
    // Longer lines arrive in pieces of up to 4095 characters and are joined again.
    while (std::fgets(buf, sizeof buf, p))
        out += buf;
    int status = ::pclose(p);
    // A shell that did not exit normally gives -1, the same as a `popen` that failed.
    return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// The game runs here as a process of its own, so a test sees only what it leaves behind: its
// output, its log, its saved file and the rows that the service wrote.
class GameAgainstService : public ::testing::Test {
  protected:
    void SetUp() override {
        // `mkdtemp` writes the chosen name over the X's, so the pattern must be a writable array
        // and not a string literal.
        char pattern[] = "/tmp/brummo-live-XXXXXX";
        dir = ::mkdtemp(pattern);
        dbUrl = "sqlite:" + (dir / "service.sqlite").string();
        std::string error;
        ASSERT_TRUE(service.start(dbUrl, error)) << error;
        storage = server::openStorage(dbUrl, 1, error);
        ASSERT_TRUE(storage) << error;
    }
    void TearDown() override {
        // The database handle and the service both go before their files are deleted.
        storage.reset();
        service.stop();
        fs::remove_all(dir);
    }
    // Every call uses the same data folder, so a second run continues from the first one's saved
    // state. `args` goes to the shell as it is, and callers do their own quoting. Standard error
    // replaces `game.log` each time, so `gameLog` shows the latest run only.
    std::pair<std::string, int> game(const std::string& args) {
        return run("SDL_VIDEODRIVER=dummy SDL_RENDER_DRIVER=software SDL_AUDIODRIVER=dummy " +
                   std::string(BRUMMO_GAME_BINARY) + " --headless --server " + service.base() +
                   " --data-dir " + shellQuote((dir / "game").string()) + " " + args + " 2>" +
                   shellQuote((dir / "game.log").string()));
    }
    json saved() {
        std::ifstream f(dir / "game" / "Documents" / "data.json");
        // A missing or broken file gives a discarded value and no exception, so tests check
        // `is_object` first.
        return json::parse(f, nullptr, false);
    }
    std::string gameLog() {
        std::ifstream f(dir / "game.log");
        return std::string(std::istreambuf_iterator<char>(f), {});
    }

    fs::path dir;
    std::string dbUrl;
    server::test::ServiceProcess service;
    std::unique_ptr<server::Storage> storage;
};

TEST_F(GameAgainstService, AFinishedRaceReachesTheDatabaseUnderTheSavedIdentity) {
    auto [out, status] = game("--scene Scenes.GameScene --params "
                              "'{\"appID\":\"se.quorvel.trundlewop\",\"isBundled\":true,\"autodrive\":true}' "
                              "--set levelId=1 --frames 9000");
    ASSERT_EQ(status, 0) << out << gameLog();
    // Shows that the race was finished within the 9000 frames; the database checks below mean
    // nothing otherwise.
    ASSERT_NE(out.find("scene Scenes.LevelCompletedScene"), std::string::npos) << out;
    json d = saved();
    ASSERT_TRUE(d.is_object());
    // The default of 0 lets a missing id fail the next check instead of throwing.
    const auto id = d.value("db_idV2", std::int64_t(0));
    ASSERT_GT(id, 0) << gameLog();
    EXPECT_NE(d.value("usernameV2", ""), "NotSet");
    EXPECT_EQ(d.value("db_secretV2", "").size(), 32u);
    EXPECT_EQ(storage->count(Table::Stats), 1) << service.log();
    EXPECT_EQ(storage->count(Table::Best), 1) << service.log();
    EXPECT_GE(storage->count(Table::Hits), 1) << "the app tracker's session start";
    server::LevelRows top = storage->top(1, 10);
    ASSERT_EQ(top[1].size(), 1u);
    EXPECT_EQ(top[1][0].userId, id);
    EXPECT_EQ(top[1][0].name, d.value("usernameV2", ""));
    // The time travelled as text in a query and came back through the database, hence a tolerance
    // and not equality.
    EXPECT_NEAR(top[1][0].time, d["carLevelProgress"]["se.quorvel.trundlewop"]["1"]["time"].get<double>(),
                1e-6);

    // The next start keeps its identity: no second player.
    game("--frames 1500");
    EXPECT_EQ(saved().value("db_idV2", std::int64_t(0)), id);
    EXPECT_EQ(storage->count(Table::Users), 2); // the player and the developer identity
}

TEST_F(GameAgainstService, AnUnhandledErrorReachesTheErrorPathOnce) {
    // Frames 20 and 40 throw the same message from the same file name and line under different
    // folders. They must count as one error, which the log names as "Manager.cpp:12" without the
    // folder.
    std::ofstream(dir / "input.txt") << "20 throw boom at /build/game/Classes/Manager.cpp:12\n"
                                        "40 throw boom at /other/tree/Classes/Manager.cpp:12\n";
    auto [out, status] = game("--input " + shellQuote((dir / "input.txt").string()) + " --frames 1500");
    ASSERT_EQ(status, 0) << out << gameLog();
    EXPECT_EQ(storage->count(Table::Errors), 1) << gameLog() << service.log();
    EXPECT_NE(gameLog().find("Logged error: Manager.cpp:12"), std::string::npos) << gameLog();
}

TEST_F(GameAgainstService, MakeRunServesTheGameAndStopsWithIt) {
    // The port is picked here and handed to the script, because the probe at the end has to know
    // where the service was.
    const int port = server::test::freePort();
    const fs::path home = dir / "home";
    // Both programs keep their data under this folder, so the run leaves the user's own saved game
    // alone.
    const std::string env = "XDG_DATA_HOME=" + shellQuote(home.string()) +
                            " BRUMMO_PORT=" + std::to_string(port) +
                            " SDL_VIDEODRIVER=dummy SDL_RENDER_DRIVER=software SDL_AUDIODRIVER=dummy ";
    auto [out, status] = run(env + "bash " + std::string(BRUMMO_SOURCE_DIR) + "/scripts/run.sh " +
                             std::string(BRUMMO_BUILD_DIR) + " --headless --frames 3000 2>&1");
    ASSERT_EQ(status, 0) << out;
    EXPECT_TRUE(fs::exists(home / "brummo-server" / "brummo.sqlite")) << out;
    std::ifstream f(home / "brummo" / "Documents" / "data.json");
    json d = json::parse(f, nullptr, false);
    ASSERT_TRUE(d.is_object()) << out;
    EXPECT_GT(d.value("db_idV2", std::int64_t(0)), 0) << out;
    // The service went down with the game.
    httplib::Client probe("127.0.0.1", port);
    probe.set_connection_timeout(1);
    // The result is false only when no response came at all. An error status would still count as
    // a service that is running.
    EXPECT_FALSE(probe.Get("/privacy")) << "still serving on " << port;
}

} // namespace
