// The promo configuration at start-up: which copy is used, when a fresh one is fetched and when a
// fetched reply may replace the cached copy; and the rotation of the promoted app.
#include "Promo/PromoLoader.hpp"

#include "Promo/PromoConfig.hpp"
#include "Promo/PromoData.hpp"
#include "Promo/PromoInfo.hpp"
#include "game/Classes/GameTestEnv.hpp"
#include "platform/anim/Timer.hpp"
#include "platform/net/FakeNetwork.hpp"

#include <fstream>

namespace game::test {

using nlohmann::json;

namespace {

// The 15th of the month in every time zone from UTC-12 to UTC+11.
constexpr double kFifteenth = 1700049600; // 2023-11-15 12:00 UTC

// The tests play whole app starts and check which promo configuration ends up in memory and which
// in the cache. A test writes a cached copy and the saved rotation state, scripts the network's
// answer and calls start(), which runs the loader until the answers are in. The marker in each
// built configuration tells the copies apart, since the packaged one has none. The clock stands on
// the 15th, so the stored day of the last fetch decides whether a new one is due.
json configNamed(const std::string& marker, json rotation = {50, 74, 8}) {
    return {{"marker", marker},
            {"globalconfig",
             {{"urlBase", "http://promo.test/promo/"},
              {"dlcUrlBase", "http://promo.test/dlc/"},
              {"configname", "config.php"},
              {"icons", "icons"},
              {"backgrounds", "backgrounds"},
              {"frequency", 3}}},
            {"appconfig", {{"thankyou", 0}, {"moregamesscene", 1}}},
            {"apps", json::array({{{"id", 50}, {"package", "a"}}, {{"id", 74}, {"package", "b"}}})},
            {"mainmenu", {{"apps", rotation}}}};
}

} // namespace

class PromoLoaderTest : public GameTest {
  protected:
    void SetUp() override {
        GameTest::SetUp();
        platform::clock().setStartEpoch(kFifteenth);
        // Market and package name go into the fetch address, which configRequests() and the
        // address test look for.
        Market = "google";
        packageName = "se.quorvel.brummo";
    }
    void TearDown() override {
        PromoLoader::reset();
        GameTest::TearDown();
    }
    std::filesystem::path cacheFile() const { return dataDir / "Caches" / PromoLoader::kConfigFileName; }
    void writeCache(const std::string& text) {
        std::filesystem::create_directories(cacheFile().parent_path());
        std::ofstream(cacheFile()) << text;
    }
    // lastLaunch is a day of the month, not a date or a count of days; with a frequency of 3, a
    // stored 12 makes a fetch due on the 15th.
    void writeRotationState(int lastGame, int lastLaunch) {
        std::filesystem::create_directories(documents());
        // The temporary stream closes at the end of the statement, so the state is on disk before
        // the loader reads it.
        std::ofstream(documents() / PromoData::kFileName) << json{
            {"promoLastGame", lastGame},
            {"promoLastLaunch", lastLaunch},
            {"promoFrequency", 3}}.dump();
    }
    std::string cachedMarker() const {
        auto text = platform::fs::readFile(cacheFile());
        if (!text) return "none";
        // Parsing without exceptions lets a damaged cache show up as "undecodable" instead of
        // ending the test.
        json j = json::parse(*text, nullptr, false);
        return j.is_object() ? j.value("marker", "unmarked") : "undecodable";
    }
    /// The configuration requests among the network's (the promo tracker sends its hits beside them).
    std::vector<platform::RecordedRequest> configRequests() const {
        std::vector<platform::RecordedRequest> out;
        for (const auto& r : net->requests())
            if (r.url.find("?m=google&p=1&pn=") != std::string::npos) out.push_back(r);
        return out;
    }
    /// One start of the app: the loader's start-up and every network answer it waits for.
    void start() {
        // Dropping the loader's state makes init behave as in a new process, so whatever carries
        // over between starts has to come from the files.
        PromoLoader::reset();
        PromoLoader::init();
        // These are 1200 ms on the stepped clock, not real waiting. Each frame advances the clock
        // before the timers and the network run, so both see the new time.
        double end = platform::clock().nowMs() + 1200;
        while (platform::clock().nowMs() < end) {
            platform::clock().advanceFrame();
            platform::timers().update();
            net->poll();
        }
    }

    test::FakeNetworkScope network;
    platform::FakeNetwork* net = network.get();
};

TEST_F(PromoLoaderTest, FetchRulesDecideTheCopyInUseAndTheCachedOne) {
    struct Case {
        const char* name;
        std::optional<std::string> cache; // the cached copy before the start
        std::optional<int> lastLaunch;    // the stored day of the last fetch
        // With no reply scripted, the row also demands that no request is made.
        std::optional<platform::FakeReply> reply;
        // True when a fetched copy is taken over, not when one is merely asked for: the error rows
        // do send a request but have false here.
        bool fetches;
        const char* inMemory;  // marker of the configuration in memory afterwards ("" = the packaged copy)
        const char* cachedNow; // marker of the cached copy afterwards
        // The day moves to 15 only after an accepted reply. The 100 in the last row lies beyond
        // any day of the month, so the next start fetches again.
        int lastLaunchNow;
    };
    const std::string good = configNamed("cached").dump();
    const std::string fresh = configNamed("fresh").dump();
    // Three ways to be incomplete: a cached copy without its backgrounds, and replies with an
    // empty rotation or without the DLC address.
    json noBackgrounds = configNamed("cached");
    noBackgrounds["globalconfig"].erase("backgrounds");
    json noRotation = configNamed("fresh", json::array());
    json noDlc = configNamed("fresh");
    noDlc["globalconfig"].erase("dlcUrlBase");
    using R = platform::FakeReply;
    // On the 15th a stored 14 is one day old and needs no fetch, 12 is three days old and does,
    // and 20 must come from an earlier month. After a rejected reply the cached copy and the
    // stored day stay as they were.
    const Case cases[] = {
        {"no cache, first start", std::nullopt, std::nullopt, R::ok(fresh), true, "fresh", "fresh", 15},
        {"fresh cache", good, 14, std::nullopt, false, "cached", "cached", 14},
        {"stale cache", good, 12, R::ok(fresh), true, "fresh", "fresh", 15},
        {"a new month", good, 20, R::ok(fresh), true, "fresh", "fresh", 15},
        {"error status", good, 12, R::ok(fresh, 500), false, "cached", "cached", 12},
        {"not found", good, 12, R::ok(fresh, 404), false, "cached", "cached", 12},
        {"network error", good, 12, R::failure("refused"), false, "cached", "cached", 12},
        {"cut off", good, 12, R::ok(fresh).cutMidBody(), false, "cached", "cached", 12},
        {"undecodable reply", good, 12, R::ok("{\"globalconfig\": "), false, "cached", "cached", 12},
        {"reply without a core value", good, 12, R::ok(noDlc.dump()), false, "cached", "cached", 12},
        {"reply with an empty rotation", good, 12, R::ok(noRotation.dump()), false, "cached", "cached", 12},
        // The packaged copy takes over at the same start and a fetch is forced.
        {"cached copy without a core value", noBackgrounds.dump(), 14, R::ok(fresh), true, "fresh", "fresh",
         15},
        // The packaged copy is used, and the stored day still decides.
        {"undecodable cached copy", std::string("]"), 14, std::nullopt, false, "", "undecodable", 14},
        {"cached copy, every fetch fails", noBackgrounds.dump(), 14, R::ok("", 503), false, "", "cached",
         100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts with empty folders, or the copy left by the previous row would decide
        // the result.
        std::filesystem::remove_all(dataDir / "Caches");
        std::filesystem::remove_all(documents());
        net->reset();
        if (c.cache) writeCache(*c.cache);
        if (c.lastLaunch) writeRotationState(0, *c.lastLaunch);
        // Matches on the scheme alone, because the server asked depends on the copy in use: the
        // packaged one names another host than the cached ones.
        if (c.reply) net->respond("http://", *c.reply);
        start();
        const bool asked = !configRequests().empty();
        EXPECT_EQ(asked, c.reply.has_value());
        EXPECT_EQ(PromoInfo::getInfo().value("marker", ""), c.inMemory);
        EXPECT_EQ(cachedMarker(), c.cache || c.fetches ? c.cachedNow : "none");
        EXPECT_EQ(promoLastLaunch, c.lastLaunchNow);
        // The download's own file must be gone after success and failure alike.
        EXPECT_FALSE(std::filesystem::exists(dataDir / "Caches" / "promoConfig.fetch.json"));
        EXPECT_FALSE(PromoLoader::fetching());
    }
}

TEST_F(PromoLoaderTest, FetchAsksThePromoServerWithTheDeviceFacts) {
    device().locale = "sv_SE";
    net->respond("http://", platform::FakeReply::ok(configNamed("fresh").dump()));
    start();
    // With no cached copy the packaged one supplies the server address. The locale sv_SE goes out
    // twice, as the language sv and in full as sv_se.
    auto asked = configRequests();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].url,
              "http://127.0.0.1:8080/promo/promoconfig.json?m=google&p=1&pn=se.quorvel.brummo&l=sv&ll=sv_se");
    // The next start asks the server the fetched copy names.
    start();
    // The fetch was stored under the 15th, so this start is not due again and takes its addresses
    // from the cached copy.
    EXPECT_EQ(dlcUrlBase, "http://promo.test/dlc/");
}

TEST(PromoFetchRule, OnlyTheDayOfTheMonthCounts) {
    struct Case {
        int today, lastLaunch, frequency;
        bool live, due;
    };
    // Not live, a fetch is due once the days since the last reach the frequency (13 - 10 = 3, but
    // not 12 - 10 = 2) or when today lies before the stored day, as 9 does before 10. Live is due
    // even after one day. A stored 100 is later than any day and so forces a fetch.
    const Case cases[] = {
        {11, 10, 3, false, false}, {12, 10, 3, false, false}, {13, 10, 3, false, true},
        {9, 10, 3, false, true},   {11, 10, 3, true, true},   {28, 100, 3, false, true},
        {1, 1, 1, false, false},   {2, 1, 1, false, true},    {31, 1, 1, false, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PromoLoader::fetchDue(c.today, c.lastLaunch, c.frequency, c.live), c.due)
            << "day " << c.today << ", last " << c.lastLaunch << ", every " << c.frequency;
}

TEST_F(PromoLoaderTest, RotationMovesOncePerStart) {
    struct Case {
        const char* name;
        json cache;
        int lastLaunch; // stored day; 14 leaves the copy fresh
        // The saved position after each start, counted from 1. The state starts at 0, so three
        // apps give 1, 2, 3 and then 1 again.
        std::vector<int> positions;
    };
    json off = configNamed("cached");
    // With the more-games screen off, the first start still goes from 0 to 1, but later ones stay
    // there.
    off["appconfig"]["moregamesscene"] = 0;
    json broken = configNamed("cached");
    broken["globalconfig"].erase("frequency");
    const Case cases[] = {
        {"more-games screen on", configNamed("cached"), 14, {1, 2, 3, 1, 2}},
        {"more-games screen off", off, 14, {1, 1, 1}},
        // The packaged copy's rotation of four, reached at every start through the fallback.
        {"fallback to the packaged copy", broken, 14, {1, 2, 3, 4, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(documents());
        writeCache(c.cache.dump());
        writeRotationState(0, c.lastLaunch);
        net->reset();
        // Failing fetches keep the broken cached copy in place, so each start of that case goes
        // through the fallback again.
        net->respond("http://", platform::FakeReply::ok("", 500));
        std::vector<int> seen;
        for (std::size_t i = 0; i < c.positions.size(); ++i) {
            start();
            seen.push_back(promoLastGame);
            // The next start() drops the loader's state, so the rotation can only go on from the
            // position saved here.
            auto saved = json::parse(*platform::fs::readFile(documents() / PromoData::kFileName));
            EXPECT_EQ(saved["promoLastGame"], promoLastGame) << "the position is saved";
        }
        EXPECT_EQ(seen, c.positions);
    }
}

TEST_F(PromoLoaderTest, RememberedPathsKeepTheStartsRotation) {
    writeCache(configNamed("cached", {50, 74}).dump());
    // 15 - 12 reaches the frequency of 3, so the new copy arrives during this start, after the
    // loader has already read the rotation from the cached one.
    writeRotationState(0, 12);
    net->respond("http://", platform::FakeReply::ok(configNamed("fresh", {8}).dump()));
    start();
    EXPECT_EQ(PromoInfo::getInfo().value("marker", ""), "fresh");
    // A path once read keeps its value for the rest of the start, so the list and the app chosen
    // from it still agree although the configuration beneath has changed.
    EXPECT_EQ(PromoInfo::getValue("mainmenu.apps"), json({50, 74})) << "the menu keeps what it read";
    EXPECT_EQ(PromoInfo::getCurrentPromoGameId(), json(50));
    // A path that the configuration lacks gives the default passed in.
    EXPECT_EQ(PromoInfo::getValue("mainmenu.heading", "More games"), "More games");
    start();
    EXPECT_EQ(PromoInfo::getValue("mainmenu.apps"), json({8}))
        << "the fetched list counts from the next start";
}

TEST_F(PromoLoaderTest, LookupsOfMissingAppsAndSections) {
    // Sets the configuration directly, without a loader start, so these lookups depend on nothing
    // but the given JSON.
    PromoInfo::setConfig(configNamed("x"));
    EXPECT_EQ(PromoInfo::getAppInfo(74)->value("package", ""), "b");
    EXPECT_FALSE(PromoInfo::getAppInfo(9));
    EXPECT_TRUE(logged("App ID 9 not found or is empty in promo config file"));
    // The stored number 1 reads as true, and a missing key gives false rather than an error.
    EXPECT_EQ(PromoInfo::getAppConfig("moregamesscene"), true);
    EXPECT_EQ(PromoInfo::getAppConfig("nothing"), false);
    // An empty object takes away all sections at once: lookups now come back empty, and choosing
    // the next app reports failure and logs the missing section.
    PromoInfo::setConfig(json::object());
    EXPECT_FALSE(PromoInfo::getAppInfo(74));
    EXPECT_TRUE(logged("'apps' section not found or is empty in promo config file"));
    EXPECT_FALSE(PromoInfo::getAppConfig("thankyou"));
    EXPECT_FALSE(PromoInfo::getGlobalConfig("urlBase"));
    EXPECT_FALSE(PromoInfo::selectNextPromoGame());
    EXPECT_TRUE(logged("'mainmenu' section not found or is empty in promo config file"));
}

} // namespace game::test
