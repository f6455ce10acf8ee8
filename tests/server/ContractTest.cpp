// The web service's contract, driven with the game's own request code against the real `brummo-server`,
// once over SQLite and once over PostgreSQL: what the game sends is stored, what it asks for comes back
// in the form it reads, and nothing malformed or forged is kept.
#include "Classes/LeaderboardIdentity.hpp"
#include "Classes/Race/RaceReports.hpp"
#include "Configs/EngineConfig.hpp"
#include "Libs/GoogleAnalytics/GoogleAnalytics.hpp"
#include "Storage.hpp"
#include "game/Classes/GameTestEnv.hpp"
#include "platform/fs/Zip.hpp"
#include "platform/net/Network.hpp"
#include "server/ServiceFixture.hpp"

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using server::Table;
using server::test::PostgresCluster;
using server::test::ServiceProcess;

// What one request came to. `done` turns true only in the callback for an ended event, so after a
// wait that `settle` gave up on it is still false and `event` holds its defaults.
struct Reply {
    bool done = false;
    platform::NetworkEvent event;
};

// Each test runs against a server process and a database of its own. Requests go over HTTP through
// the game's network layer, while `storage` is a second handle on the same database, so row counts
// don't depend on what the service answers. The parameter names the backend.
class Contract : public game::test::GameTest, public ::testing::WithParamInterface<std::string> {
  protected:
    void SetUp() override {
        GameTest::SetUp();
        // The PostgreSQL cluster is shared between tests, but each test takes a new database from
        // it; a cluster that reports an error fails the test here. SQLite needs no more than a
        // file in the test's data folder. Any parameter other than "postgresql" means SQLite.
        if (GetParam() == "postgresql") {
            auto& cluster = PostgresCluster::shared();
            ASSERT_EQ(cluster.error(), "");
            dbUrl = cluster.newDatabase();
        } else {
            dbUrl = "sqlite:" + (dataDir / "service.sqlite").string();
        }
        std::string error;
        // A failed ASSERT in SetUp skips the test's body, but TearDown still runs, so it has to
        // cope with a `storage` that is still null.
        ASSERT_TRUE(service.start(dbUrl, error)) << error;
        storage = server::openStorage(dbUrl, 1, error);
        ASSERT_TRUE(storage) << error;
        // Comes after the start, because `base()` is the address of the running process. The
        // `EngineConfig` URLs used below lead to the service only once this is set.
        game::setServerBase(service.base());
        game::device().appVersion = "3.0";
        game::Market = "google";
        game::packageName = "se.quorvel.brummo";
        game::engine = "car";
    }
    void TearDown() override {
        // This process lets go of the database before the service is told to stop. The exit status
        // is checked here, so an unclean shutdown fails whichever test it happens in.
        storage.reset();
        EXPECT_EQ(service.stop(), 0) << service.log();
        GameTest::TearDown();
    }

    // Runs the network as the app loop does until every request has ended.
    static void settle() {
        // The limit of 20 seconds is measured on the steady clock, not on the game's clock:
        // `advanceFrame` moves the latter once per turn of the loop, whatever real time the other
        // process takes to answer.
        auto start = std::chrono::steady_clock::now();
        while (platform::network().activeCount() > 0 &&
               std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
            platform::network().poll();
            platform::clock().advanceFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        platform::network().poll();
    }

    // The callback writes into the local `r` by reference, so `settle` has to run before the
    // return. Events that come before the end of the request are ignored.
    static Reply get(const std::string& url) {
        Reply r;
        platform::network().request(url, "GET", [&r](const platform::NetworkEvent& e) {
            if (!e.ended()) return;
            r.done = true;
            r.event = e;
        });
        settle();
        return r;
    }

    // A player made by the game's identity step, as at a first start.
    game::IdentityReply newPlayer() {
        // Puts the globals back to "no identity yet". The fresh UUID makes this another install;
        // without the reset the game would still hold the previous player's id and name.
        game::usernameV2 = "NotSet";
        game::db_idV2 = 0;
        game::UUID = game::UserData::newUUID();
        game::ensureLeaderboardIdentity();
        settle();
        // Copies the globals, since the next `newPlayer` or `bestTimeUrl` overwrites them. Tests
        // keep several players side by side through these copies.
        return {"", game::db_idV2, game::usernameV2, game::db_secretV2};
    }

    // Builds a best-time report in the name of any id and secret, matching or not.
    // `withUserSecret` is handed only the URL, so the identity goes in through the globals, and
    // these stay set to `who` afterwards.
    std::string bestTimeUrl(const game::IdentityReply& who, int level, double time, int pack = 1) {
        game::race::HighscoreReport r{
            static_cast<double>(who.id), pack, level, "firetruck", "cat", time, "3.0"};
        game::db_idV2 = who.id;
        game::db_secretV2 = who.secret;
        return game::withUserSecret(game::EngineConfig.statsURL + game::race::highscoreQuery(r));
    }

    json scores(const std::string& query) {
        Reply r = get(game::EngineConfig.scoreFetcherURL + "?" + query);
        EXPECT_EQ(r.event.status, 200) << r.event.response;
        // Parsing without exceptions turns a body that is not JSON into a discarded value, which
        // then fails a test's `is_object` check instead of throwing.
        return json::parse(r.event.response, nullptr, false);
    }

    // Asks the database directly, so a row the service kept in spite of an error status would show
    // up.
    std::int64_t count(Table t) { return storage->count(t); }

    std::string dbUrl;
    ServiceProcess service;
    std::unique_ptr<server::Storage> storage;
};

// The friendly names carry letters and digits only: the reply joins its pieces with "-".
bool friendlyName(const std::string& name) {
    // Emptiness is tested before `name[0]` is read. The casts are needed because the character
    // functions are undefined for negative `char` values.
    if (name.empty() || !std::isupper(static_cast<unsigned char>(name[0]))) return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    return true;
}

TEST_P(Contract, IdentityIsAssignedSavedAndDistinctPerInstall) {
    game::IdentityReply a = newPlayer();
    ASSERT_GT(a.id, 0) << service.log();
    EXPECT_TRUE(friendlyName(a.name)) << a.name;
    EXPECT_EQ(a.secret.size(), 32u);
    // The identity must be in the file as well as in memory, or the next start of the game would
    // ask for another one.
    json saved = json::parse(std::ifstream(documents() / "data.json"), nullptr, false);
    EXPECT_EQ(saved["db_idV2"], a.id);
    EXPECT_EQ(saved["usernameV2"], a.name);
    EXPECT_EQ(saved["db_secretV2"], a.secret);
    // The secret is not logged.
    for (const auto& l : lines)
        EXPECT_EQ(l.find(a.secret), std::string::npos) << l;

    game::IdentityReply b = newPlayer();
    EXPECT_NE(b.id, a.id);
    EXPECT_NE(b.secret, a.secret);
    EXPECT_EQ(count(Table::Users), 3); // the two players and the developer identity
}

// Sends one report twice, changing nothing but the player. The first is stored; the second carries
// an id no player has and must be refused without adding a row.
TEST_P(Contract, StatisticsAreStoredForAKnownPlayerOnly) {
    game::IdentityReply p = newPlayer();
    game::race::StatsReport r;
    r.version = "3.0";
    r.userId = static_cast<double>(p.id);
    r.sessions = 3;
    r.raceCount = 7;
    r.packNumber = 1;
    r.levelId = 2;
    r.carAsset = "firetruck";
    r.driverAsset = "cat";
    r.time = 43210.5;
    r.position = 2;
    r.unlockedLevel = 2;
    r.newGems = 12;
    r.totalGems = 140;
    r.newRedGems = 1;
    r.redGemsTaken = 3;
    Reply ok = get(game::EngineConfig.statsURL + game::race::statsQuery(r));
    EXPECT_EQ(ok.event.status, 200) << service.log();
    EXPECT_EQ(count(Table::Stats), 1);

    // Only two identities exist in this database, so an id 1000 above the player's belongs to
    // nobody.
    r.userId = static_cast<double>(p.id + 1000);
    EXPECT_EQ(get(game::EngineConfig.statsURL + game::race::statsQuery(r)).event.status, 400);
    EXPECT_EQ(count(Table::Stats), 1);
}

TEST_P(Contract, ABestTimeIsOnTheNextScoreListAndOnlyFasterOnesReplaceIt) {
    game::IdentityReply p = newPlayer();
    EXPECT_EQ(get(bestTimeUrl(p, 1, 41000.25)).event.status, 200) << service.log();
    json top = scores("p=1&lm=10&o=top");
    ASSERT_TRUE(top.is_object());
    EXPECT_EQ(top["pack"], 1);
    EXPECT_EQ(top["operation"], "top");
    // Under `result` come the level and then the position, both as string keys counted from 1. A
    // row is an array of id, name, time, car and driver; the checks below read the time as element
    // 2.
    EXPECT_EQ(top["result"]["1"]["1"], json::array({p.id, p.name, 41000.25, "firetruck", "cat"}));

    get(bestTimeUrl(p, 1, 45000)); // slower: kept out
    EXPECT_EQ(scores("p=1&lm=10&o=top")["result"]["1"]["1"][2], 41000.25);
    get(bestTimeUrl(p, 1, 39000)); // faster: replaces it
    EXPECT_EQ(scores("p=1&lm=10&o=top")["result"]["1"]["1"][2], 39000);
    // Three reports went in and one row is left, so the faster time took the place of the old one
    // and was not added beside it.
    EXPECT_EQ(count(Table::Best), 1);
}

TEST_P(Contract, TopAndAllPlaceThePlayerAmongOthers) {
    // 60 players on level 1, 1000 ms apart; the player is 55th. Two of them share a time.
    std::vector<game::IdentityReply> players;
    for (int i = 0; i < 60; ++i) {
        players.push_back(newPlayer());
        // Times climb with the index, so player i stands at position i + 1: index 54 has 84000 ms
        // and is 55th. Index 7 borrows the time of index 6, giving both 36000 ms.
        const double t = 30000 + 1000 * (i == 7 ? 6 : i);
        ASSERT_EQ(get(bestTimeUrl(players.back(), 1, t)).event.status, 200);
    }
    get(bestTimeUrl(players[0], 2, 50000)); // a level without the player
    // A reference into the vector, valid only as long as no more players are pushed.
    const game::IdentityReply& me = players[54];

    json top = scores("p=1&lm=10&o=top")["result"]["1"];
    ASSERT_EQ(top.size(), 10u);
    for (int pos = 1; pos <= 10; ++pos)
        ASSERT_TRUE(top.contains(std::to_string(pos))) << pos;
    // Equal times: the player who came first stands first.
    EXPECT_EQ(top["7"][0], players[6].id);
    // Indexes 6 and 7 share 36000 ms and take positions 7 and 8 in the order they were made, not
    // one position together.
    EXPECT_EQ(top["8"][0], players[7].id);

    // The window is 50 rows before the player and 3 after. From position 55 that is 5 to 58, or 50
    // + 1 + 3 = 54 rows, which just fits `lm`. Positions 4 and 59 are checked below as the first
    // ones outside.
    json all = scores("p=1&u=" + std::to_string(me.id) + "&lm=54&a=50&b=3&o=all");
    json level1 = all["result"]["1"];
    EXPECT_EQ(level1.size(), 54u);
    EXPECT_FALSE(level1.contains("4"));
    EXPECT_EQ(level1["5"][0], players[4].id);
    EXPECT_EQ(level1["55"][0], me.id);
    EXPECT_EQ(level1["55"][1], me.name);
    EXPECT_EQ(level1["58"][0], players[57].id);
    EXPECT_FALSE(level1.contains("59"));
    double last = 0;
    for (int pos = 5; pos <= 58; ++pos) {
        const double t = level1[std::to_string(pos)][2].get<double>();
        // Not strictly greater, because positions 7 and 8 hold the same time.
        EXPECT_GE(t, last) << pos;
        last = t;
    }
    // Where the player has no time the list is the level's fastest rows.
    EXPECT_EQ(all["result"]["2"]["1"][0], players[0].id);
}

TEST_P(Contract, ForgedBestTimesAreRefusedAndNothingIsKept) {
    game::IdentityReply victim = newPlayer();
    game::IdentityReply forger = newPlayer();
    // The three forgeries differ in what is wrong: a real secret that belongs to another player, a
    // made-up secret of the right length, and a real secret under an id that does not exist. All
    // must end in the same 403.
    game::IdentityReply stolen = victim;
    stolen.secret = forger.secret;
    game::IdentityReply guessed = victim;
    guessed.secret = std::string(32, '0');
    game::IdentityReply ghost{"", victim.id + 5000, "Nobody", forger.secret};
    for (const auto& who : {stolen, guessed, ghost})
        EXPECT_EQ(get(bestTimeUrl(who, 1, 1000)).event.status, 403) << who.id;
    // Without any secret the report is malformed.
    game::IdentityReply bare = victim;
    bare.secret.clear();
    EXPECT_EQ(get(bestTimeUrl(bare, 1, 1000)).event.status, 400);
    // The victim never sent a time that was accepted, so any row here would come from a forgery.
    EXPECT_EQ(count(Table::Best), 0);
    EXPECT_NE(service.log().find("the secret does not match"), std::string::npos);
}

TEST_P(Contract, TheDeveloperIdentityPostsWithTheSecretBothSidesShare) {
    // The secret is left empty, which gets an ordinary player a 400. This id is accepted because
    // the game fills in `developerSecret` for it, as the changed global further down shows.
    game::IdentityReply developer{"", 80426, "The App Developer :)", ""};
    EXPECT_EQ(get(bestTimeUrl(developer, 1, 30000)).event.status, 200) << service.log();
    EXPECT_EQ(scores("p=1&lm=10&o=top")["result"]["1"]["1"][1], "The App Developer :)");
    // Changes the game's side only. The running service keeps its own value, so the same identity
    // is now refused.
    ASSERT_TRUE(game::setGlobal("developerSecret", "0123"));
    EXPECT_EQ(get(bestTimeUrl(developer, 1, 20000)).event.status, 403);
    // Puts the default back, so the changed global is not left behind in this process.
    ASSERT_TRUE(game::setGlobal("developerSecret", game::developerSecretDefault()));
}

TEST_P(Contract, MalformedAndHostileQueriesAreRefusedWithNothingStored) {
    game::IdentityReply p = newPlayer();
    const std::string id = std::to_string(p.id), k = "&k=" + p.secret;
    // The base queries are incomplete on purpose: this one has no time and no secret, `user` has
    // no `plv`, `err` no `a` and `stats` no `tb`. The cases below add what they need, or send a
    // base without its missing part to see that it is required.
    const std::string best = "/xp/stathandler.php?hs=1&id=" + id + "&p=1&l=1&c=firetruck&dr=cat&v=30";
    const std::string user =
        "/xp/userhandler.php?v=30&u=abc&m=google&pn=se.quorvel.brummo&md=X&ar=1.77&pln=android";
    const std::string err = "/xp/errorhandler.php?m=google&pn=p&en=car&v=30&e=boom&s=&md=X&pln=a&plv=1&cv=0";
    const std::string stats = "/xp/stathandler.php?v=30&id=" + id +
                              "&s=1&r=1&p=1&l=1&c=firetruck&dr=cat&t=1000&pos=1&rs=0&ns=0&ts=0&nb=0";
    // The paths are written by hand because the game's own query code would not produce them. Two
    // numbers are about range: 1e400 is more than a double can hold, and the long row of nines is
    // more than a 64-bit integer can.
    const std::vector<std::pair<std::string, const char*>> cases = {
        {best + "&t=1000'%20OR%20'1'='1" + k, "SQL quoting in a number"},
        {best + "&t=1000" + k + "&c=x", "a key twice"},
        {"/xp/stathandler.php?hs=1&id=" + id + "&p=1&l=1&c=fire'truck&dr=cat&v=30&t=1000" + k,
         "quote in a name"},
        {"/xp/stathandler.php?hs=1&id=" + id + "&p=1;DROP%20TABLE%20best&l=1&c=a&dr=cat&v=30&t=1000" + k,
         "statement in a number"},
        {best + "&t=1e400" + k, "an infinite time"},
        {best + "&t=-5" + k, "a negative time"},
        {best + "&t=1000&l=99999999999999999999999" + k, "a huge level"},
        {best + k, "no time"},
        {best + "&t=1000" + k + "&x=1", "an unknown key"},
        {user, "no plv"},
        {user + "&plv=1&md=" + std::string(300, 'M'), "an overlong model"},
        {user + "&plv=%01", "a control character"},
        {user + "&plv=%FF%FE", "not UTF-8"},
        {user + "&plv=1&ar=abc", "aspect not a number"},
        {err, "no architecture"},
        {err + "&a=x86&e=" + std::string(3000, 'e'), "an overlong message"},
        {stats, "no tb"},
        {stats + "&tb=9", "more red gems than a level has"},
        {"/xp/scorefetcher.php?p=1&lm=10&o=drop", "an unknown operation"},
        {"/xp/scorefetcher.php?p=1&lm=100000&o=top", "a huge list"},
        {"/xp/scorefetcher.php?p=1&lm=54&a=50&b=3&o=all", "all without a player"},
    };
    // `newPlayer` has already added a row, so this table is compared with its earlier count, while
    // the other three must still be empty.
    const auto users = count(Table::Users);
    for (const auto& [path, what] : cases)
        EXPECT_EQ(get(service.base() + path).event.status, 400) << what << "\n" << path;
    EXPECT_EQ(count(Table::Users), users);
    EXPECT_EQ(count(Table::Best), 0);
    EXPECT_EQ(count(Table::Stats), 0);
    EXPECT_EQ(count(Table::Errors), 0);
    // The refused keys are fine, and the tables still answer: the same requests made whole are taken.
    EXPECT_EQ(get(service.base() + best + "&t=1000" + k).event.status, 200);
    EXPECT_EQ(get(service.base() + err + "&a=x86").event.status, 200);
}

TEST_P(Contract, AnErrorReportWithAHugeStackStaysASaneRequest) {
    // The report carries these device fields, and the service refuses an error report without an
    // architecture.
    game::device().model = "Pixel 7";
    game::device().platform = "android";
    game::device().platformVersion = "14";
    game::device().architecture = "arm64-v8a";
    game::LOGGER.log("Game", "the line before the error");
    std::string stack;
    // Makes a stack of roughly 248,000 characters, so `errorQuery` has to shorten it a great deal
    // to stay under the 8000 checked below.
    for (int i = 0; i < 5000; ++i)
        stack +=
            "\tframe " + std::to_string(i) + " in /src/game/Classes/Manager.cpp:" + std::to_string(i) + "\n";
    const std::string q = game::errorQuery("/home/dev/game/Classes/Manager.cpp:42: boom", stack);
    EXPECT_LT(q.size(), 8000u);
    EXPECT_EQ(get(game::EngineConfig.errorURL + q).event.status, 200) << service.log();
    EXPECT_EQ(count(Table::Errors), 1);
}

TEST_P(Contract, PromoConfigurationImagesAndPackArchivesAreServed) {
    const std::string promo = service.base() + "/promo/";
    Reply config = get(promo + "promoconfig.json?m=google&p=1&pn=se.quorvel.brummo&l=sv&ll=sv_se");
    ASSERT_EQ(config.event.status, 200);
    json c = json::parse(config.event.response, nullptr, false);
    ASSERT_TRUE(c.is_object());
    const std::string urlBase = c["globalconfig"]["urlBase"];
    // The key `c` is optional, and a package name the service need not know is accepted. The next
    // request, with only `m`, shows that other keys are required.
    EXPECT_EQ(get(promo + "promoconfig.json?m=google&p=1&pn=x&l=sv&ll=sv_se&c=1").event.status, 200);
    EXPECT_EQ(get(promo + "promoconfig.json?m=google").event.status, 400);

    // The icon's address is put together from the configuration just fetched, as its folder and
    // file name, so the served configuration and the served files have to agree.
    const std::string icons = promo + c["globalconfig"]["icons"].get<std::string>() + "/";
    Reply icon = get(icons + c["apps"][0]["icon"].get<std::string>());
    EXPECT_EQ(icon.event.status, 200);
    // A PNG file starts with a byte outside ASCII, followed by these three letters.
    EXPECT_EQ(icon.event.response.substr(1, 3), "PNG");
    EXPECT_EQ(get(icons + "experiments/" + c["apps"][0]["icon"].get<std::string>()).event.status, 200);
    EXPECT_EQ(get(icons + "nothere.png").event.status, 404);
    // Any refusal will do for a path that climbs out of the folder, so the check is for an error
    // status and not for a particular one.
    EXPECT_GE(get(icons + "../../../promoconfig.json").event.status, 400);

    // The pack archive holds the pack folder's content at its root.
    const std::string dlc = service.base() + "/dlc/";
    platform::NetworkEvent ended;
    // Uses `download` and not `get`, because the archive is to land in a file. `status` tells that
    // the service answered well and `saved` that the file was written; unpacking needs both.
    platform::network().download(
        dlc + "se.quorvel.trundlewop3.zip", "GET",
        [&ended](const platform::NetworkEvent& e) {
            if (e.ended()) ended = e;
        },
        {}, "pack.zip", dataDir);
    settle();
    ASSERT_EQ(ended.status, 200);
    ASSERT_TRUE(ended.saved);
    auto unpacked = platform::extractZip(dataDir / "pack.zip", dataDir / "pack");
    ASSERT_TRUE(unpacked.ok) << unpacked.error;
    EXPECT_TRUE(fs::exists(dataDir / "pack" / "Levels" / "world1.json"));
    EXPECT_TRUE(fs::exists(dataDir / "pack" / "Levels" / "1.png"));
    EXPECT_EQ(get(dlc + "se.quorvel.nopack.zip").event.status, 404);
    EXPECT_EQ(get(service.base() + "/privacy?lang=ar").event.status, 200);
}

TEST_P(Contract, AnalyticsHitsOfTheGamesTrackerAreCollected) {
    game::GoogleAnalytics tracker(game::GoogleAnalytics::Kind::App);
    tracker.init({true, "4f1c-client", "UA-00000000-2", "UA-00000000-1", false, "se.quorvel.brummo"});
    tracker.event("PackDownload", "se.quorvel.trundlewop3", "", 1);
    tracker.error("Network error - download failed for image x.png", false);
    settle();
    EXPECT_EQ(count(Table::Hits), 2) << service.log();
    // Stored rows alone would not show a hit that the tracker still holds for another try, so both
    // of its queues must be empty too.
    EXPECT_EQ(tracker.pendingCount() + tracker.offlineCount(), 0u);

    platform::RequestParams form;
    form.headers["Content-Type"] = "application/x-www-form-urlencoded";
    // A hand-written hit with a version, a client and a type but no tracking id. It must be
    // refused and leave the count at 2.
    form.body = "v=1&cid=x&t=event&";
    Reply refused;
    platform::network().request(
        service.base() + "/collect", "POST",
        [&refused](const platform::NetworkEvent& e) {
            if (e.ended()) refused.event = e;
        },
        form);
    settle();
    EXPECT_EQ(refused.event.status, 400);
    EXPECT_EQ(count(Table::Hits), 2);
}

TEST_P(Contract, StoppedBySigtermTheServiceKeepsWhatItStored) {
    game::IdentityReply p = newPlayer();
    ASSERT_EQ(get(bestTimeUrl(p, 3, 52000)).event.status, 200);
    // Stops the process here so that its exit status and log can be checked before the restart;
    // TearDown then stops the second process.
    ASSERT_EQ(service.stop(), 0) << service.log();
    EXPECT_NE(service.log().find("stopped"), std::string::npos);

    std::string error;
    ASSERT_TRUE(service.start(dbUrl, error)) << error;
    // The restarted service may listen on another port, so the game's URLs are set again before
    // the list is read.
    game::setServerBase(service.base());
    EXPECT_EQ(scores("p=1&lm=10&o=top")["result"]["3"]["1"][0], p.id);
}

// The generator puts the backend's name into the test's name. GoogleTest allows only letters,
// digits and underscores there, which a new parameter value has to respect.
INSTANTIATE_TEST_SUITE_P(Backends, Contract, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& test) { return test.param; });

} // namespace
