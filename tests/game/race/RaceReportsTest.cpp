/*
 * Fixes the exact text of the two report queries, the plan of what a race earns and reports, and
 * the sending of a request. The query functions turn a filled record into a string, and planStats
 * compares the counters from the start of a race with those at its end. sendStatsRequest queues a
 * request and logs how it ended. The network and the logger are shared by the whole process, so
 * the last test swaps them for each case and puts them back.
 */
#include "Classes/Race/RaceReports.hpp"
#include "Classes/Globals.hpp"
#include "platform/net/FakeNetwork.hpp"

#include <gtest/gtest.h>

using namespace game::race;

TEST(HighscoreReport, ExactQuery) {
    // Asset names are encoded as the endpoints expect.
    HighscoreReport r{42, 3, 7, "fire truck", "caf\xC3\xA9-x", 45123.5, "3.0"};
    // A space turns into a plus, the two bytes of the accented letter are escaped one by one, and
    // the hyphen becomes %2D. The version loses its dot, so 3.0 is sent as 30.
    EXPECT_EQ(highscoreQuery(r), "hs=1&id=42&p=3&l=7&c=fire+truck&dr=caf%C3%A9%2Dx&t=45123.5&v=30");
    // A whole number is written without a decimal point.
    r.time = 45000;
    EXPECT_EQ(highscoreQuery(r), "hs=1&id=42&p=3&l=7&c=fire+truck&dr=caf%C3%A9%2Dx&t=45000&v=30");
}

TEST(StatsReport, ExactQueryWithAndWithoutUnlockedLevel) {
    StatsReport r;
    r.version = "3.0.1";
    r.userId = 42;
    r.sessions = 5;
    r.raceCount = 12;
    r.packNumber = 1;
    r.levelId = 4;
    r.carAsset = "police";
    r.driverAsset = "dino";
    r.time = 31016.666666666668;
    r.position = 3;
    r.restarts = 2;
    r.newGems = 7;
    r.totalGems = 132;
    r.newRedGems = 1;
    r.redGemsTaken = 4;
    EXPECT_EQ(statsQuery(r), "v=301&id=42&s=5&r=12&p=1&l=4&c=police&dr=dino&t=31016.666666666668&pos=3"
                             "&rs=2&ns=7&ts=132&nb=1&tb=4");
    // While unset, the level is left out altogether rather than sent empty; once set, it goes
    // between pos and rs.
    r.unlockedLevel = 5;
    EXPECT_EQ(statsQuery(r), "v=301&id=42&s=5&r=12&p=1&l=4&c=police&dr=dino&t=31016.666666666668&pos=3"
                             "&ul=5&rs=2&ns=7&ts=132&nb=1&tb=4");
}

TEST(StatsPlan, CountsGemsRewardsAndIdentity) {
    // Third place after picking up 17 gems, one of them a red gem worth 10, on a first completion.
    StatsInput in;
    in.finished = true;
    in.firstCompletion = true;
    in.raceCount = 8;
    in.maxLevel = 3;
    in.userId = 42;
    in.gemsAtStart = 100;
    in.gems = 117;
    in.redGemsAtStart = 2;
    in.redGemsNow = 3;
    in.place = 3;
    StatsPlan p = planStats(in);
    EXPECT_EQ(p.raceCount, 9);
    EXPECT_EQ(p.maxLevel, 4);
    EXPECT_TRUE(p.levelUp);
    EXPECT_TRUE(p.report);
    EXPECT_EQ(p.newRedGems, 1);
    // 117 - 100 gives 17 gems, less the 10 that the one new red gem brought.
    EXPECT_EQ(p.newGems, 7);
    EXPECT_EQ(p.earnGems, 22);   // 17 gems + 5 for third place
    EXPECT_EQ(p.totalGems, 122); // the balance after the podium pays

    // Restart from the pause menu: no count, no reward, no identity -> no report at all.
    in.finished = false;
    in.firstCompletion = false;
    in.place = 0;
    p = planStats(in);
    EXPECT_EQ(p.raceCount, 8);
    EXPECT_EQ(p.maxLevel, 3);
    EXPECT_EQ(p.earnGems, 17);
    // With equal balances the result is an empty optional, not a zero.
    in.gems = in.gemsAtStart;
    EXPECT_FALSE(planStats(in).earnGems.has_value()) << "nothing earned, no event";
    in.userId = 0;
    p = planStats(in);
    EXPECT_FALSE(p.report);
    EXPECT_FALSE(p.earnGems.has_value());
}

TEST(StatsRequest, AGetWhoseEndIsOnlyLogged) {
    // A reply with status 500 still counts as done; the warning is for a request that got no
    // reply.
    struct Case {
        platform::FakeReply reply;
        const char* line;
    } cases[] = {
        {platform::FakeReply::ok("", 200), "DEBUG: [System] Statistics reporting done"},
        {platform::FakeReply::ok("oops", 500), "DEBUG: [System] Statistics reporting done"},
        {platform::FakeReply::failure("refused"), "!WARN: [System] Statistics reporting failed"},
    };
    for (Case& c : cases) {
        auto fake = std::make_unique<platform::FakeNetwork>();
        // Ownership moves to the platform on the next line, so this plain pointer is good only
        // until the previous network is put back.
        platform::FakeNetwork* net = fake.get();
        auto previous = platform::setNetwork(std::move(fake));
        net->respond("http://stats.test/", c.reply);
        std::vector<std::string> lines;
        game::LOGGER.setLogLevel(game::LogLevel::Debug);
        // The callback refers to a list local to this pass of the loop, which is why the console
        // is cleared before the pass ends.
        game::LOGGER.setConsole([&](std::string_view l) { lines.emplace_back(l); });

        const std::string url = "http://stats.test/xp/stathandler.php?v=30&id=42";
        sendStatsRequest(url);
        EXPECT_TRUE(lines.empty()) << "nothing is heard before the network runs";
        // Polling delivers the reply; up to here the request has been queued and nothing logged.
        net->poll();
        ASSERT_EQ(net->requests().size(), 1u);
        EXPECT_EQ(net->requests()[0].method, "GET");
        EXPECT_EQ(net->requests()[0].url, url);
        ASSERT_EQ(lines.size(), 1u) << c.line;
        // A result of 0 means that the line starts with the expected text; what follows it is left
        // open.
        EXPECT_EQ(lines[0].rfind(c.line, 0), 0u) << lines[0];
        net->poll();
        EXPECT_EQ(net->requests().size(), 1u) << "no retry";

        game::LOGGER.setConsole(nullptr);
        game::LOGGER.reset();
        platform::setNetwork(std::move(previous));
    }
}
