// The start-up identity step and the unhandled-error report, against the scripted network.
#include "Classes/LeaderboardIdentity.hpp"
#include "Classes/Race/RaceReports.hpp"
#include "Classes/Utils.hpp"
#include "Configs/EngineConfig.hpp"
#include "game/Classes/GameTestEnv.hpp"
#include "platform/core/Errors.hpp"
#include "platform/net/FakeNetwork.hpp"

#include <fstream>
#include <nlohmann/json.hpp>

namespace {

using namespace game;
using nlohmann::json;

class Identity : public test::GameTest {
  protected:
    void SetUp() override {
        GameTest::SetUp();
        setServerBase("http://svc.test");
        device().appVersion = "3.0";
        device().environment = "device";
        device().pixelWidth = 1920;
        device().pixelHeight = 1080;
        device().model = "Pixel 7";
        device().platform = "android";
        device().platformVersion = "14";
        Market = "google";
        packageName = "se.quorvel.brummo";
        UUID = "1b2c-3d";
        // Debug lines count too: at the default level LOGGER drops them, and logged() would not
        // find them.
        LOGGER.setLogLevel(LogLevel::Debug);
    }
    void TearDown() override {
        // The listener goes before the base fixture and the fake network are torn down, so a late
        // error cannot reach them. It also runs after tests that installed none.
        removeUnhandledErrorListener();
        GameTest::TearDown();
    }
    // Requests are answered only while the network is polled, so call this between an action and
    // the checks on its result.
    void deliver() {
        for (int i = 0; i < 3; ++i)
            net->poll();
    }
    // With exceptions off, a missing or malformed file gives a discarded value instead of a throw.
    // contains() is false on it, but operator[] would throw, so test contains() first.
    json saved() { return json::parse(std::ifstream(documents() / "data.json"), nullptr, false); }

    // Must be declared before net, which is initialised from it.
    test::FakeNetworkScope network;
    platform::FakeNetwork* net = network.get();
};

// The version loses its dot (3.0 gives 30), a dash becomes %2D and a space becomes a plus. The
// aspect ratio is cut, not rounded: 1920 / 1080 = 1.777... gives 1.77.
TEST_F(Identity, TheUserQueryCarriesTheDeviceInItsOrder) {
    EXPECT_EQ(userQuery(),
              "v=30&u=1b2c%2D3d&m=google&pn=se.quorvel.brummo&md=Pixel+7&ar=1.77&pln=android&plv=14");
    // 2880 / 1440 is exactly 2 and is written without decimals. An empty model is sent as N/A with
    // its slash escaped, an empty platform version as 0.
    device().pixelWidth = 2880;
    device().pixelHeight = 1440;
    device().model.clear();
    device().platformVersion.clear();
    EXPECT_EQ(userQuery(), "v=30&u=1b2c%2D3d&m=google&pn=se.quorvel.brummo&md=N%2FA&ar=2&pln=android&plv=0");
}

// A reply is split at dashes into status, a word that is not checked, id, name and an optional
// secret. One bad field refuses the whole reply, so an identity is never half assigned.
TEST_F(Identity, RepliesAssignAnIdentityOnlyWhenWhole) {
    struct Case {
        const char* reply;
        std::int64_t id;
        const char* name;
        const char* secret;
    };
    // A null name marks a reply that must be refused. The id has to be a positive whole number
    // that fits 64 bits, which twenty nines do not. A trailing dash means an empty secret and is
    // accepted, while a secret with a character outside hex is not.
    const Case cases[] = {
        {"ok-x-4711-Speedy", 4711, "Speedy", ""},
        {"ok-created-100001-SunnyOtter27-0a1b2c", 100001, "SunnyOtter27", "0a1b2c"},
        {"ok-x-4711-Speedy-", 4711, "Speedy", ""},
        {"ok-x-y-Speedy", 0, nullptr, nullptr},
        {"ok-x-0-Speedy", 0, nullptr, nullptr},
        {"ok-x--5-Speedy", 0, nullptr, nullptr},
        {"ok-x-12a-Speedy", 0, nullptr, nullptr},
        {"ok-x-4711-", 0, nullptr, nullptr},
        {"ok-x-4711", 0, nullptr, nullptr},
        {"no-x-4711-Speedy", 0, nullptr, nullptr},
        {"ok-x-99999999999999999999-Speedy", 0, nullptr, nullptr},
        {"ok-x-4711-Speedy-not$hex", 0, nullptr, nullptr},
        {"Error", 0, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        auto r = parseIdentityReply(c.reply);
        // Stops the test on a mismatch, because the checks below dereference r.
        ASSERT_EQ(r.has_value(), c.name != nullptr) << c.reply;
        if (!r) continue;
        EXPECT_EQ(r->id, c.id) << c.reply;
        EXPECT_EQ(r->name, c.name) << c.reply;
        EXPECT_EQ(r->secret, c.secret) << c.reply;
    }
}

TEST_F(Identity, AFirstStartAsksOnceAndSavesTheReply) {
    // The address is given without a query, yet it answers a request that carries one, so scripted
    // replies match by the start of the URL.
    net->respond("http://svc.test/xp/userhandler.php",
                 platform::FakeReply::ok("ok-created-4711-Speedy-00ff"));
    ensureLeaderboardIdentity();
    deliver();
    ASSERT_EQ(net->requests().size(), 1u);
    EXPECT_EQ(net->requests()[0].url, "http://svc.test/xp/userhandler.php?" + userQuery());
    EXPECT_EQ(net->requests()[0].timeout, 120);
    EXPECT_EQ(db_idV2, 4711);
    EXPECT_EQ(usernameV2, "Speedy");
    // The secret has to reach data.json, since the reply that carries it is asked for only once.
    EXPECT_EQ(saved()["db_secretV2"], "00ff");
    EXPECT_TRUE(logged("User created, username and id set: Speedy (4711)"));
    EXPECT_FALSE(logged("00ff")) << "the secret is not logged";

    // A saved identity is kept: no second request.
    ensureLeaderboardIdentity();
    deliver();
    EXPECT_EQ(net->requests().size(), 1u);
    EXPECT_TRUE(logged("Username exists: Speedy (4711)"));
}

// The three cases fail at different stages: an HTTP status of 400, a body that does not parse, and
// a transport failure. Each has its own log line, and none may touch the id, the name or the saved
// secret.
TEST_F(Identity, FailedOrRefusedRepliesChangeNothing) {
    struct Case {
        platform::FakeReply reply;
        const char* line;
    };
    const Case cases[] = {
        {platform::FakeReply::ok("Error", 400), "Server error, check logs"},
        {platform::FakeReply::ok("ok-x-y-Speedy"), "Invalid server response, username and id not assigned"},
        {platform::FakeReply::failure("refused"), "Failed to get username: refused"},
    };
    for (const Case& c : cases) {
        // Clears the previous case's script and log, so the line found below can only come from
        // this one. The identity is still unset, so every pass asks again.
        net->reset();
        lines.clear();
        net->respond("http://svc.test/", c.reply);
        ensureLeaderboardIdentity();
        deliver();
        EXPECT_TRUE(logged(c.line)) << c.line;
        EXPECT_EQ(db_idV2, 0);
        EXPECT_EQ(usernameV2, "NotSet");
        // The key may be absent or empty. The contains() test comes first because indexing a
        // discarded value would throw.
        EXPECT_FALSE(saved().contains("db_secretV2") && saved()["db_secretV2"] != "");
    }
}

TEST_F(Identity, TheSimulatorUsesTheDeveloperRunIdentityWithoutAsking) {
    device().environment = "simulator";
    ensureLeaderboardIdentity();
    deliver();
    EXPECT_TRUE(net->requests().empty());
    EXPECT_EQ(db_idV2, 1);
    EXPECT_EQ(usernameV2, "Developer");
}

// withUserSecret() returns the URL unchanged while no secret is known and otherwise appends it as
// k.
TEST_F(Identity, BestTimeReportsCarryTheSecretOfTheirIdentity) {
    race::HighscoreReport r{100000, 1, 2, "firetruck", "cat", 120000, "3.0"};
    const std::string url = EngineConfig.statsURL + race::highscoreQuery(r);
    // Round numbers are written out: an exponent is no number to the service.
    EXPECT_EQ(url,
              "http://svc.test/xp/stathandler.php?hs=1&id=100000&p=1&l=2&c=firetruck&dr=cat&t=120000&v=30");
    db_idV2 = 100000;
    EXPECT_EQ(withUserSecret(url), url);
    db_secretV2 = "00ff";
    EXPECT_EQ(withUserSecret(url), url + "&k=00ff");
    // This id takes developerSecret() although db_secretV2 is still set from the step before.
    db_idV2 = 80426;
    EXPECT_EQ(withUserSecret(url), url + "&k=" + developerSecret());
}

// Everything in front of the source file's name is dropped, including words before the path:
// "error in /a/b/car.cpp:7: x" becomes "car.cpp:7: x". Both kinds of slash count. Text that names
// no source file, such as notes.txt, stays whole.
TEST_F(Identity, ErrorPathsAreCutInFrontOfTheSourceFile) {
    const std::pair<const char*, const char*> cases[] = {
        {"/home/dev/game/Classes/Manager.cpp:42: boom", "Manager.cpp:42: boom"},
        {"C:\\src\\game/Classes\\Manager.cpp:42: boom", "Manager.cpp:42: boom"},
        {"error in /a/b/car.cpp:7: x", "car.cpp:7: x"},
        {"car.cpp:7: x", "car.cpp:7: x"},
        {"nothing to cut here", "nothing to cut here"},
        {"/a/b/notes.txt: x", "/a/b/notes.txt: x"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(stripErrorPath(in), out) << in;
}

TEST_F(Identity, AnUnhandledErrorIsReportedOnceWithTheLastLogLine) {
    net->respond("http://svc.test/xp/errorhandler.php", platform::FakeReply::ok("ok"));
    installUnhandledErrorListener();
    LOGGER.log("Game", "the line before");
    // Read before the error is raised, because reporting writes log lines of its own and would
    // replace it.
    const std::string last = LOGGER.LASTLOG();
    platform::reportUnhandledError("/one/place/car.cpp:9: boom", "in timer");
    // Differs from the first only in its folder. Once the path is cut the messages are equal, so
    // this one is not sent.
    platform::reportUnhandledError("/other/place/car.cpp:9: boom", "in timer");
    deliver();
    ASSERT_EQ(net->requestsTo("http://svc.test/xp/errorhandler.php").size(), 1u);
    const std::string url = net->requests()[0].url;
    EXPECT_NE(url.find("&e=car.cpp%3A9%3A+boom&"), std::string::npos) << url;
    // The stack field holds the stack text, two CRLF pairs and then the last log line, all
    // URL-encoded.
    EXPECT_NE(url.find("&s=in+timer%0D%0A%0D%0A" + urlEncode(std::string_view(last)) + "&"),
              std::string::npos)
        << url;
    EXPECT_EQ(logMessage, "car.cpp:9: boom");
    EXPECT_TRUE(logged("Logged error: car.cpp:9: boom"));

    // A repeat is dropped when it follows directly, but after another error the car.cpp message
    // goes out again: 1 + 2 = 3 requests.
    platform::reportUnhandledError("terrain.cpp:1: other", "");
    platform::reportUnhandledError("/x/car.cpp:9: boom", "");
    deliver();
    EXPECT_EQ(net->requestsTo("http://svc.test/xp/errorhandler.php").size(), 3u);
}

TEST_F(Identity, AnErrorWhileReportingIsNotReportedAgain) {
    net->respond("http://svc.test/", platform::FakeReply::ok("ok"));
    installUnhandledErrorListener();
    // Raises a second error from inside the log line that announces the first. The limit of 50
    // lines ends the recursion if the guard ever breaks, so the test fails on its count instead of
    // overflowing the stack.
    LOGGER.setConsole([this](std::string_view line) {
        lines.emplace_back(line);
        if (line.find("Reporting error to URL") != std::string_view::npos && lines.size() < 50)
            platform::reportUnhandledError("inner.cpp:1: while reporting", "");
    });
    platform::reportUnhandledError("outer.cpp:1: first", "");
    deliver();
    EXPECT_EQ(net->requests().size(), 1u);
    // The nested error is dropped before it can replace the stored message.
    EXPECT_EQ(logMessage, "outer.cpp:1: first");
}

TEST_F(Identity, TheStackOfAReportIsBounded) {
    std::string huge(100000, 'x');
    const std::string q = errorQuery(std::string(5000, 'm'), huge);
    // URL encoding turns one byte into at most three characters, hence the factor 3; the 400
    // leaves room for the fixed fields.
    EXPECT_LT(q.size(), 3 * (kMaxErrorMessage + kMaxErrorStack + kMaxErrorLastLog) + 400);
}

// The error is still written to the log, with a line saying that it was not sent.
TEST_F(Identity, NoErrorIsSentFromTheSimulator) {
    device().environment = "simulator";
    installUnhandledErrorListener();
    platform::reportUnhandledError("car.cpp:1: boom", "");
    deliver();
    EXPECT_TRUE(net->requests().empty());
    EXPECT_TRUE(logged("Error NOT logged (sim or debug): car.cpp:1: boom"));
}

} // namespace
