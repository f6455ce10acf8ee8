// The leaderboards end to end: two players race level 1 with the headless game against a live
// `brummo-server`, and each one's score client then reads the boards the service serves: both players in
// the order of their times, a better time of one of them at once, the six-hour cache file, and a stored best
// time that waited out a stopped service.
#include "Classes/Globals.hpp"
#include "Classes/LeaderboardDataHandler.hpp"
#include "Classes/UserData.hpp"
#include "Configs/EngineConfig.hpp"
#include "platform/core/Clock.hpp"
#include "platform/fs/Files.hpp"
#include "platform/net/Network.hpp"
#include "server/ServiceFixture.hpp"

#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace game;
namespace LDH = game::LeaderboardDataHandler;

constexpr const char* kPack = "se.quorvel.trundlewop";

class LeaderboardsAgainstService : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/brummo-boards-XXXXXX";
        dir = ::mkdtemp(pattern);
        port = server::test::freePort();
        startService();
    }
    void TearDown() override {
        LDH::reset();
        service.stop();
        fs::remove_all(dir);
    }
    void startService() {
        std::string error;
        ASSERT_TRUE(service.start("sqlite:" + (dir / "service.sqlite").string(), error,
                                  "--listen 127.0.0.1:" + std::to_string(port)))
            << error;
        ASSERT_EQ(service.base(), "http://127.0.0.1:" + std::to_string(port));
    }
    /// One headless race of level 1 with autodrive in the player's own data folder; the saved state after.
    json race(const std::string& player, int carIndex) {
        const fs::path data = dir / player;
        const std::string cmd = "SDL_VIDEODRIVER=dummy SDL_RENDER_DRIVER=software SDL_AUDIODRIVER=dummy " +
                                std::string(BRUMMO_GAME_BINARY) + " --headless --server " + service.base() +
                                " --data-dir " + data.string() +
                                " --scene Scenes.GameScene --params "
                                "'{\"appID\":\"se.quorvel.trundlewop\",\"isBundled\":true,\"autodrive\":true}'"
                                " --set levelId=1 --set carIndex=" +
                                std::to_string(carIndex) + " --frames 9000 2>>" + (dir / "game.log").string();
        FILE* p = ::popen(cmd.c_str(), "r");
        std::string out;
        char buf[512];
        while (p && std::fgets(buf, sizeof buf, p))
            out += buf;
        EXPECT_EQ(p ? ::pclose(p) : -1, 0);
        EXPECT_NE(out.find("scene Scenes.LevelCompletedScene"), std::string::npos) << out;
        std::ifstream f(data / "Documents" / "data.json");
        return json::parse(f, nullptr, false);
    }
    /// The score client of a player, in this process, with that player's saved state.
    void becomePlayer(const std::string& player) {
        LDH::reset();
        resetGlobals();
        platform::fs::setDataDir(dir / player);
        setServerBase(service.base());
        UserData::load();
        states.clear();
        LDH::init({[this](const std::string& s) { states.push_back(s); }, [this] { ++submitted; }});
    }
    /// Waits (on the wall clock: the service is another process) until the client has answered.
    std::string answer(const std::string& source, bool force) {
        const std::size_t before = states.size();
        LDH::getData(source, kPack, 1, force);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < until) {
            if (states.size() > before && states.back() != "fetch") return states.back();
            platform::network().poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return "timeout";
    }
    LeaderboardRows rows(const std::string& source) { return LDH::data[1][source]["1"]; }
    static double bestOf(const json& saved) { return saved["carLevelProgress"][kPack]["1"]["time"].get<double>(); }

    fs::path dir;
    int port = 0;
    server::test::ServiceProcess service;
    std::vector<std::string> states;
    int submitted = 0;
};

TEST_F(LeaderboardsAgainstService, TwoPlayersSeeEachOtherInTheOrderOfTheirTimes) {
    const json a = race("a", 1), b = race("b", 2);
    ASSERT_TRUE(a.is_object() && b.is_object());
    const std::int64_t idA = a.value("db_idV2", std::int64_t(0)), idB = b.value("db_idV2", std::int64_t(0));
    ASSERT_GT(idA, 0);
    ASSERT_GT(idB, 0);
    ASSERT_NE(idA, idB);
    ASSERT_GT(bestOf(a), bestOf(b)); // the ambulance is faster than the ice-cream van

    for (const char* player : {"a", "b"}) {
        SCOPED_TRACE(player);
        becomePlayer(player);
        ASSERT_EQ(answer("top", true), "show") << service.log();
        LeaderboardRows top = rows("top");
        ASSERT_GE(top.size(), 2u);
        EXPECT_EQ(top[1].id, idB);
        EXPECT_EQ(top[2].id, idA);
        EXPECT_NEAR(top[2].time, std::ceil(bestOf(a)), 1.0);
        ASSERT_EQ(answer("all", true), "show");
        const std::int64_t me = std::string(player) == "a" ? idA : idB;
        bool found = false;
        for (const auto& [pos, row] : rows("all"))
            found = found || row.id == me;
        EXPECT_TRUE(found) << "the player's own row is on the board around them";
    }

    // A better time of the first player shows at once.
    const json again = race("a", 4);
    ASSERT_LT(bestOf(again), bestOf(b));
    becomePlayer("a");
    ASSERT_EQ(answer("top", true), "show");
    EXPECT_EQ(rows("top")[1].id, idA);
    EXPECT_EQ(rows("top")[2].id, idB);

    // The cache file serves the next visit without the service for six hours, then the list is fetched.
    // (Seen by the slower player: a top list with a row slower than the player's own best is always
    // fetched anew, to place them.)
    becomePlayer("b");
    ASSERT_EQ(answer("top", true), "show");
    LDH::reset();
    LDH::init({[this](const std::string& s) { states.push_back(s); }, {}});
    platform::clock().advance((LDH::maxFileAge - 60) * 1000);
    LDH::getData("top", kPack, 1, false);
    EXPECT_EQ(states.back(), "show");
    LDH::reset();
    LDH::init({[this](const std::string& s) { states.push_back(s); }, {}});
    platform::clock().advance(120 * 1000);
    LDH::getData("top", kPack, 1, false);
    EXPECT_EQ(states.back(), "fetch");
}

TEST_F(LeaderboardsAgainstService, ABestTimeWaitsOutAStoppedServiceAndTheBoardSaysSo) {
    const json a = race("a", 1);
    ASSERT_TRUE(a.is_object());
    const std::int64_t idA = a.value("db_idV2", std::int64_t(0));
    ASSERT_GT(idA, 0);
    becomePlayer("a");
    service.stop();
    EXPECT_EQ(answer("all", true), "error");

    // A better best time made while the service is down is kept on disk...
    const std::string url = EngineConfig.statsURL + "hs=1&id=" + std::to_string(idA) +
                            "&p=1&l=1&c=police&dr=cat&t=19000&v=30";
    LDH::submitData(url, false);
    for (int i = 0; i < 200 && fs::exists(dir / "a" / "Documents" / LDH::kPendingFile); ++i) {
        platform::network().poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(fs::exists(dir / "a" / "Documents" / LDH::kPendingFile));

    // ...and goes at the next start, once the service is back.
    startService();
    becomePlayer("a");
    LDH::resendPending();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::string pending = "x";
    while (std::chrono::steady_clock::now() < until && pending != "[]") {
        platform::network().poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        pending = platform::fs::readFile(dir / "a" / "Documents" / LDH::kPendingFile).value_or("x");
    }
    EXPECT_EQ(pending, "[]") << service.log();
    ASSERT_EQ(answer("top", true), "show");
    EXPECT_EQ(rows("top")[1].id, idA);
    EXPECT_EQ(rows("top")[1].time, 19000);
}

} // namespace
