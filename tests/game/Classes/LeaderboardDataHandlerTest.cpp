/*
 * Tests the highscore board's client against a scripted network, from the request sent to the rows
 * kept. getData either answers from lists in memory or on disk, or asks the service, and reports
 * its outcome through the state callback that the fixture collects. Replies are checked, repaired
 * and cached under pack number and operation. Reports of the player's own times take a separate
 * path and wait in a file until the service has answered them. The handler's state is shared by
 * the process, so reset plays the end of a run: memory goes, files stay.
 */
#include "Classes/LeaderboardDataHandler.hpp"

#include "GameTestEnv.hpp"
#include "Configs/EngineConfig.hpp"
#include "platform/net/FakeNetwork.hpp"

#include <fstream>
#include <nlohmann/json.hpp>

using namespace game;
namespace LDH = game::LeaderboardDataHandler;
using nlohmann::json;

namespace {

constexpr const char* kPack = "se.quorvel.trundlewop"; // pack number 1 in the packaged catalogue
constexpr int kNumber = 1;

class LeaderboardClient : public test::GameTest {
  protected:
    void SetUp() override {
        GameTest::SetUp();
        // Must follow the base SetUp, which resets the globals. Rows with id 7 are the player's
        // from here on, and the same number goes out as u=7.
        db_idV2 = 7;
        LDH::init({[this](const std::string& s) { states.push_back(s); }, [this] { ++submitted; }});
    }
    void TearDown() override {
        // Done before the base class deletes the data directory, so no handler state passes to the
        // next test.
        LDH::reset();
        GameTest::TearDown();
    }
    // The board reads the player's best from this global. Fractions of a millisecond are allowed
    // and matter in the rounding tests below.
    void setBest(int level, double ms) { carLevelProgress[kPack][std::to_string(level)].time = ms; }
    /// Runs frames until the network has answered everything it will answer.
    void settle() {
        // Five frames are enough for the slowest scripted answer here, which comes after three. A
        // hanging request stays open.
        for (int i = 0; i < 5; ++i) {
            platform::clock().advanceFrame();
            net->poll();
        }
    }
    // The order is that of the service's rows: id, name, time in ms, then the two names a report
    // sends as c and dr.
    static json row(double id, double time, const char* name = "Pip") {
        return json::array({id, name, time, "police", "dino"});
    }
    // The reply names its own pack and operation because the handler compares both with the
    // request.
    static std::string reply(int pack, const std::string& op, json result) {
        return json{{"pack", pack}, {"operation", op}, {"result", std::move(result)}}.dump();
    }
    std::string lastState() const { return states.empty() ? "" : states.back(); }
    std::size_t scoreRequests() const { return net->requestsTo(EngineConfig.scoreFetcherURL).size(); }

    test::FakeNetworkScope network;
    // Initialised from the member above, so the two must stay in this order.
    platform::FakeNetwork* net = network.get();
    std::vector<std::string> states;
    int submitted = 0;
};

TEST_F(LeaderboardClient, ScoreRequestsCarryTheExactQueries) {
    // Needed for the second request only: without a best, "all" would end as unranked and send
    // nothing.
    setBest(1, 30000);
    LDH::getData("top", kPack, 1, true);
    LDH::getData("all", kPack, 1, true);
    const auto reqs = net->requestsTo(EngineConfig.scoreFetcherURL);
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[0].url, EngineConfig.scoreFetcherURL + "?p=1&lm=10&o=top");
    EXPECT_EQ(reqs[1].url, EngineConfig.scoreFetcherURL + "?p=1&u=7&lm=54&a=50&b=3&o=all");
    EXPECT_EQ(states, (std::vector<std::string>{"fetch", "fetch"}));
}

TEST_F(LeaderboardClient, AllWithoutABestIsUnrankedWithoutARequest) {
    // No best is set for level 3, so there is no place to look up, and even a forced fetch sends
    // no request.
    LDH::getData("all", kPack, 3, true);
    EXPECT_EQ(lastState(), "unranked");
    EXPECT_EQ(net->requests().size(), 0u);
}

TEST_F(LeaderboardClient, APackWithoutANumberHasNoBoard) {
    setBest(1, 30000);
    LDH::getData("top", "se.quorvel.nosuchpack", 1, true);
    EXPECT_EQ(lastState(), "error");
    EXPECT_EQ(net->requests().size(), 0u);
    EXPECT_FALSE(LDH::packNumber("se.quorvel.nosuchpack"));
    EXPECT_EQ(LDH::packNumber(kPack), kNumber);
    EXPECT_TRUE(LDH::bundledPack.at(kPack));
}

// A reply is kept only under the pack and operation it was asked for, and only when it says so itself.
TEST_F(LeaderboardClient, RepliesAreStoredOnlyUnderTheRequestTheyAnswer) {
    // The result is nested by level, then position, then row.
    const json good = {{"1", {{"1", row(3, 20000)}}}};
    struct Case {
        const char* name;
        std::string body;
        bool isError;
        const char* state;
    } cases[] = {
        {"match", reply(kNumber, "top", good), false, "show"},
        {"wrong pack", reply(2, "top", good), false, "error"},
        {"wrong operation", reply(kNumber, "all", good), false, "error"},
        {"hostile operation", reply(kNumber, "../../data", good), false, "error"},
        {"not json", "<html>oops</html>", false, "error"},
        {"no result", json{{"pack", kNumber}, {"operation", "top"}}.dump(), false, "error"},
        {"network error", "", true, "error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Memory, scripted replies and files are all cleared, so a list stored by one case cannot
        // satisfy the next. The init after reset keeps the states being recorded.
        LDH::reset();
        LDH::init({[this](const std::string& s) { states.push_back(s); }, {}});
        net->reset();
        std::filesystem::remove_all(documents());
        net->respond(EngineConfig.scoreFetcherURL,
                     c.isError ? platform::FakeReply::failure("refused") : platform::FakeReply::ok(c.body));
        LDH::getData("top", kPack, 1, true);
        settle();
        EXPECT_EQ(lastState(), c.state);
        // The count comes first because indexing a missing pack would create it and spoil the size
        // check at the end of the loop.
        const bool stored = LDH::data.count(kNumber) && LDH::data[kNumber].count("top");
        EXPECT_EQ(stored, std::string(c.state) == "show");
        EXPECT_EQ(std::filesystem::exists(documents() / LDH::cacheFileName(kNumber, "top")), stored);
        // When nothing was stored the directory may not exist, and the iterator would throw.
        if (std::filesystem::exists(documents())) {
            for (const auto& entry : std::filesystem::directory_iterator(documents())) {
                // Any other file name fails, such as one built from the operation named in the
                // reply.
                EXPECT_TRUE(entry.path().filename() == LDH::cacheFileName(kNumber, "top")) << entry.path();
            }
        }
        EXPECT_EQ(LDH::data.size(), stored ? 1u : 0u);
    }
}

TEST_F(LeaderboardClient, RowsAreRepairedOnReceipt) {
    const json rows = {{"1",
                        {{"1", json::array({"x", 5, "slow", "spaceship", 3})},
                         {"2", json::array({9, "Ann", 21000, "police", "dino"})},
                         {"3", "not a row"},
                         {"zero", row(1, 1)},
                         {"0", row(1, 1)}}}};
    net->respond(EngineConfig.scoreFetcherURL, platform::FakeReply::ok(reply(kNumber, "top", rows)));
    LDH::getData("top", kPack, 1, true);
    settle();
    const LeaderboardRows& r = LDH::data[kNumber]["top"]["1"];
    // Asserted because at would throw on a missing position.
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r.at(1), (LeaderboardRow{0, "???", 60000, "sled", "cat"}));
    EXPECT_EQ(r.at(2), (LeaderboardRow{9, "Ann", 21000, "police", "dino"}));
    EXPECT_EQ(r.at(3), LeaderboardRow{});
}

TEST_F(LeaderboardClient, CacheFileIsUsedForSixHoursThenFetchedAnew) {
    const json rows = {{"1", {{"1", row(3, 20000)}, {"2", row(4, 25000)}}}};
    net->respond(EngineConfig.scoreFetcherURL, platform::FakeReply::ok(reply(kNumber, "top", rows)));
    LDH::getData("top", kPack, 1, true);
    settle();
    ASSERT_EQ(scoreRequests(), 1u);

    // A new run: memory empty, the file on disk.
    LDH::reset();
    LDH::init({[this](const std::string& s) { states.push_back(s); }, {}});
    // One second short of 6 * 3600 = 21600, so the file still answers and the request count stays
    // at 1.
    platform::clock().advance(21599 * 1000.0);
    LDH::getData("top", kPack, 1, false);
    EXPECT_EQ(lastState(), "show");
    EXPECT_EQ(scoreRequests(), 1u);

    // Memory is emptied again so that the age of the file decides, now 21601 seconds.
    LDH::reset();
    LDH::init({[this](const std::string& s) { states.push_back(s); }, {}});
    platform::clock().advance(2 * 1000.0);
    LDH::getData("top", kPack, 1, false);
    EXPECT_EQ(lastState(), "fetch");
    EXPECT_EQ(scoreRequests(), 2u);
}

TEST_F(LeaderboardClient, ADamagedCacheFileIsFetchedAnew) {
    std::filesystem::create_directories(documents());
    // Cut off in the middle of a key, as an interrupted write would leave it. The handler must
    // treat it as no cache.
    std::ofstream(documents() / LDH::cacheFileName(kNumber, "top")) << "{\"pack\":1,\"oper";
    LDH::getData("top", kPack, 1, false);
    EXPECT_EQ(lastState(), "fetch");
}

// The stored "all" list has the player at 7 with an old best; the new best passes the row at 4.
TEST_F(LeaderboardClient, ThePlayerMovesUpLocallyWithTheNewBest) {
    json level;
    const double times[] = {10000, 12000, 14000, 16000, 18000, 20000, 22000, 24000};
    for (int p = 1; p <= 8; ++p)
        level[std::to_string(p)] = p == 7 ? json::array({7, "Me", 22000, "ufo", "dino"}) : row(100 + p, times[p - 1]);
    net->respond(EngineConfig.scoreFetcherURL, platform::FakeReply::ok(reply(kNumber, "all", {{"1", level}})));
    // Equal to the player's row in the reply, so nothing has to move yet.
    setBest(1, 22000);
    LDH::getData("all", kPack, 1, true);
    settle();

    // Lies between the 14000 at 3 and the 16000 at 4. The player takes 4, the rows from 4 to 6
    // each go down one place, and 8 stays where it was.
    setBest(1, 15000.4);
    LDH::getData("all", kPack, 1, false);
    EXPECT_EQ(lastState(), "show");
    // The count is still that of the first fetch, so the move was made in the stored list.
    EXPECT_EQ(scoreRequests(), 1u);
    const LeaderboardRows& r = LDH::data[kNumber]["all"]["1"];
    EXPECT_EQ(r.at(3).id, 103);
    EXPECT_EQ(r.at(4), (LeaderboardRow{7, "Me", 15001, "ufo", "dino"})); // rounded up to a whole ms
    EXPECT_EQ(r.at(5).id, 104);
    EXPECT_EQ(r.at(6).id, 105);
    EXPECT_EQ(r.at(7).id, 106);
    EXPECT_EQ(r.at(8).id, 108);

    // An improvement that passes nobody still shows the player's new best on their row.
    setBest(1, 14500);
    LDH::getData("all", kPack, 1, false);
    // 14500 is still slower than the 14000 at 3, so only the time changes.
    EXPECT_EQ(LDH::data[kNumber]["all"]["1"].at(4).time, 14500);
    EXPECT_EQ(scoreRequests(), 1u);
}

TEST_F(LeaderboardClient, StoredListsAreFetchedAnewWhenThePlayerIsMissingOrATopRowIsSlower) {
    // The best of 20000 belongs between these two rows, but neither has id 7. With no row to move,
    // the list has to be fetched.
    const json level = {{"1", row(1, 10000)}, {"2", row(2, 30000)}};
    net->respond(EngineConfig.scoreFetcherURL, platform::FakeReply::ok(reply(kNumber, "all", {{"1", level}})));
    setBest(1, 20000);
    LDH::getData("all", kPack, 1, true);
    settle();
    LDH::getData("all", kPack, 1, false); // player's row missing
    EXPECT_EQ(lastState(), "fetch");

    // Drops the earlier replies and requests, so the "top" reply below is the one in force.
    net->reset();
    // The player's own row is up to date, yet another player's slower row is enough to make the
    // list stale.
    const json top = {{"1", row(7, 20000)}, {"2", row(2, 30000)}};
    net->respond(EngineConfig.scoreFetcherURL, platform::FakeReply::ok(reply(kNumber, "top", {{"1", top}})));
    LDH::getData("top", kPack, 1, true);
    settle();
    LDH::getData("top", kPack, 1, false); // row 2 is slower than the player's best
    EXPECT_EQ(lastState(), "fetch");

    // The player's own row, holding their best rounded up, is not a slower row.
    net->reset();
    // Rounds up to the 20000 in the row. Compared unrounded, the player's own row would look
    // slower than their best and the list would be fetched on every call.
    setBest(1, 19999.4);
    const json mine = {{"1", row(7, 20000)}};
    net->respond(EngineConfig.scoreFetcherURL, platform::FakeReply::ok(reply(kNumber, "top", {{"1", mine}})));
    LDH::getData("top", kPack, 1, true);
    settle();
    LDH::getData("top", kPack, 1, false);
    EXPECT_EQ(lastState(), "show");
}

TEST(LeaderboardCleanup, KeepsTheTopTenAndThreeRowsBelowThePlayer) {
    struct Case {
        int player, max;
        // The larger of 10 and the player's position plus 3, if the list is that long: 30 gives
        // 33, while 5 gives 10 and not 8.
        int keptMax; ///< highest position left
    } cases[] = {
        {30, 40, 33}, {5, 40, 10}, {12, 16, 15}, // exactly four below: the fourth goes
        {12, 15, 15}, {3, 9, 9},   {0, 40, 40},  // no player row: untouched
    };
    // A plain test without the fixture, so the globals are reset here before the player's id is
    // set.
    game::resetGlobals();
    db_idV2 = 7;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "player " << c.player << " max " << c.max);
        LeaderboardRows rows;
        for (int p = 1; p <= c.max; ++p)
            rows[p] = LeaderboardRow{p == c.player ? 7.0 : 100.0 + p, "x", 1000.0 * p, "sled", "cat"};
        LDH::cleanupData(rows);
        EXPECT_EQ(rows.rbegin()->first, c.keptMax);
        // The size equals the highest position, so rows were cut from the end only and no gaps
        // were left.
        EXPECT_EQ(static_cast<int>(rows.size()), c.keptMax);
    }
}

TEST_F(LeaderboardClient, AFailedReportIsKeptAndSentAtTheNextStart) {
    const std::string url = EngineConfig.statsURL + "hs=1&id=7&p=1&l=1&c=police&dr=dino&t=20000&v=30";
    net->respond(EngineConfig.statsURL, platform::FakeReply::failure("refused"));
    LDH::submitData(url, false);
    settle();
    EXPECT_TRUE(logged("highscore reporting failed"));

    // The next run sends it again, and it goes once the service takes it.
    LDH::reset();
    // Clears the failed attempt from the record, so the single request counted below is the
    // resend.
    net->reset();
    net->respond(EngineConfig.statsURL, platform::FakeReply::ok("ok"));
    LDH::resendPending();
    settle();
    ASSERT_EQ(net->requestsTo(EngineConfig.statsURL).size(), 1u);
    EXPECT_EQ(net->requestsTo(EngineConfig.statsURL)[0].url, url);
    // Another start after the delivery: the count must stay at 1, which shows that the report also
    // left the file and not just memory.
    LDH::reset();
    LDH::resendPending();
    settle();
    EXPECT_EQ(net->requestsTo(EngineConfig.statsURL).size(), 1u);
}

TEST_F(LeaderboardClient, AskingTheBoardForDataDoesNotCancelAReport) {
    const std::string url = EngineConfig.statsURL + "hs=1&id=7&p=1&l=1&c=police&dr=dino&t=20000&v=30";
    // The report is still under way when getData sends its own request, which never gets an
    // answer. Were the two to share one request slot, the report would be lost and submitted would
    // stay 0.
    net->respond(EngineConfig.statsURL, platform::FakeReply::ok("ok").afterFrames(3));
    net->respond(EngineConfig.scoreFetcherURL, platform::FakeReply::hang());
    LDH::submitData(url, true);
    setBest(1, 20000);
    LDH::getData("all", kPack, 1, true);
    settle();
    EXPECT_EQ(submitted, 1);
}

TEST_F(LeaderboardClient, AServerErrorKeepsTheReportARefusalDropsIt) {
    const std::string url = EngineConfig.statsURL + "hs=1&id=7&p=1&l=2&c=police&dr=dino&t=20000&v=30";
    // A 503 may pass, so the report stays pending and does not count as submitted. The 403 below
    // is a final answer: the report is sent that once and then dropped, so the second resend adds
    // no request.
    net->respond(EngineConfig.statsURL, platform::FakeReply::ok("busy", 503));
    LDH::submitData(url, true);
    settle();
    EXPECT_EQ(submitted, 0);
    net->reset();
    net->respond(EngineConfig.statsURL, platform::FakeReply::ok("forged", 403));
    LDH::resendPending();
    settle();
    EXPECT_EQ(net->requestsTo(EngineConfig.statsURL).size(), 1u);
    LDH::resendPending();
    settle();
    EXPECT_EQ(net->requestsTo(EngineConfig.statsURL).size(), 1u);
}

TEST_F(LeaderboardClient, PendingReportsFromADamagedFileNeverLeaveTheReportAddress) {
    std::filesystem::create_directories(documents());
    // One entry with a foreign address, one that starts with the report address and one that is no
    // string. Only the second may be sent, and the others must not stop it.
    std::ofstream(documents() / LDH::kPendingFile)
        << json::array({"http://elsewhere.example/steal", EngineConfig.statsURL + "hs=1&id=7", 5}).dump();
    // Empties memory, so the list has to come from the file just written.
    LDH::reset();
    LDH::resendPending();
    settle();
    ASSERT_EQ(net->requests().size(), 1u);
    EXPECT_EQ(net->requests()[0].url, EngineConfig.statsURL + "hs=1&id=7");
}

TEST_F(LeaderboardClient, TheSimulatorTakesTheDeveloperIdentityOnFirstUse) {
    // The identity is set at the first use after a reset, so the environment has to be changed
    // between this call and that use.
    LDH::reset();
    device().environment = "simulator";
    db_idV2 = 1234;
    // Called only as the first use; its result does not matter here.
    LDH::packNumber(kPack);
    EXPECT_EQ(db_idV2, 80426);
    EXPECT_EQ(usernameV2, "The App Developer :)");
    // The new identity must also be on disk, or the next start would not have it.
    const auto saved = json::parse(*platform::fs::readFile(documents() / "data.json"));
    EXPECT_EQ(saved["db_idV2"], 80426);
}

} // namespace
