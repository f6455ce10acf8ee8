/*
 * Drives the leaderboards screen with touches, keys and a fake network, and checks the choice of
 * visible board positions separately as a plain function. The fixture registers the real scenes
 * next to blank neighbours, gives the player an id and switches the leaderboards on, and tests
 * change these globals before entering where they need another start. Replies are queued by
 * address before the screen opens, because opening it can send a request at once. After that,
 * poll() delivers network answers, drain() delivers alert answers and runMs() moves the clock, so
 * a test has to call them in the order the screen waits for them.
 */
#include "Scenes/LeaderboardsScene.hpp"

#include "../Classes/ScreenTestEnv.hpp"
#include "Classes/Translation.hpp"
#include "Configs/EngineConfig.hpp"
#include "Widgets/DeveloperCodeWindow.hpp"
#include "Widgets/LeaderboardsButton.hpp"
#include "platform/core/EventQueue.hpp"
#include "platform/net/FakeNetwork.hpp"
#include "platform/ui/Alert.hpp"
#include "platform/ui/TextField.hpp"

#include <nlohmann/json.hpp>

using namespace game;
using nlohmann::json;
namespace LDH = game::LeaderboardDataHandler;

namespace {

constexpr const char* kPack = "se.quorvel.trundlewop";
struct Blank : platform::Scene {};

// The window spans ten positions and slides down to the last kept row: rows 1 to 13 give 4 to 13,
// and 1 to 18 give 9 to 18. With fewer than ten rows it stays at 1 to 10. Rows 20 to 23 alone
// cannot fill a board from the top, so a resend is asked for and both ends stay 0.
TEST(LeaderboardBoardWindow, ChoosesTenPositionsOrAResend) {
    // Builds rows at consecutive positions, both ends included. Their contents stay at the
    // defaults because only the positions matter here.
    auto rowsFrom = [](int from, int to) {
        LeaderboardRows r;
        for (int p = from; p <= to; ++p)
            r[p] = LeaderboardRow{};
        return r;
    };
    struct Case {
        const char* op;
        int from, to;
        bool resend;
        int first, last;
    } cases[] = {
        {"all", 1, 18, false, 9, 18},  // player at 15, kept down to 18
        {"all", 1, 6, false, 1, 10},   // player at 3
        {"all", 20, 23, true, 0, 0},   // only rows around a far-away player
        {"all", 1, 13, false, 4, 13},  // past the top ten: the rows down to the last kept one
        {"top", 1, 10, false, 1, 10},
        {"top", 1, 4, false, 1, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.op << " " << c.from << ".." << c.to);
        const BoardWindow w = boardWindow(c.op, rowsFrom(c.from, c.to));
        EXPECT_EQ(w.resend, c.resend);
        EXPECT_EQ(w.first, c.first);
        EXPECT_EQ(w.last, c.last);
    }
    // With no rows at all even the top list asks for a resend.
    EXPECT_TRUE(boardWindow("top", {}).resend);
}

class LeaderboardsScreen : public test::ScreenTest {
  protected:
    void SetUp() override {
        ScreenTest::SetUp();
        auto& sm = platform::sceneManager();
        sm.registerScene<LeaderboardsScene>(LeaderboardsScene::kSceneName);
        sm.registerScene<DeveloperCodeWindow>(DeveloperCodeWindow::kSceneName);
        sm.registerScene("Scenes.LevelScene", [] { return std::make_unique<Blank>(); });
        sm.registerScene("Scenes.CarSelectScene", [] { return std::make_unique<Blank>(); });
        Translation::load();
        // A non-zero id is needed, as the leaderboards button does nothing at 0. The same 7 marks
        // the player's own row in the served board and appears in the report sent to the server.
        db_idV2 = 7;
        // With this off, entering raises the opt-in question first, which the two opt-in tests
        // rely on.
        carLeaderboardsEnabled = true;
    }
    // Alert responders and the leaderboard data outlive a single test, so they are cleared before
    // the base class takes down its environment. A responder left behind could answer an alert in
    // a later test.
    void TearDown() override {
        platform::alerts().reset();
        LDH::reset();
        ScreenTest::TearDown();
    }
    // Returns nothing because the ASSERT macros can only be used in functions returning void. The
    // scene is fetched by name where needed.
    void enter(json params) {
        platform::SceneOptions o;
        o.params = std::move(params);
        ASSERT_TRUE(platform::sceneManager().gotoScene(LeaderboardsScene::kSceneName, o));
        runMs(100);
    }
    // Looks the object up by name for each tap, so it does not hold a pointer to something the
    // screen has since removed or rebuilt. Touches go to the middle of its bounds, and 50 ms then
    // run so the reaction can take place.
    void tap(const std::string& name) {
        auto* o = find(name);
        ASSERT_NE(o, nullptr) << name;
        const auto b = o->contentBounds();
        const double x = (b.xMin + b.xMax) / 2, y = (b.yMin + b.yMax) / 2;
        platform::input().touch(platform::TouchEvent::Phase::Began, x, y);
        platform::input().touch(platform::TouchEvent::Phase::Ended, x, y);
        runMs(50);
    }
    // Gives an empty string both when there is no status object and when it is not a text, since
    // dynamic_cast passes a null pointer through as null.
    std::string statusText() {
        auto* s = dynamic_cast<platform::TextObject*>(find("status"));
        return s ? s->text() : "";
    }
    std::string current() const { return platform::sceneManager().getSceneName("current"); }

    // Must stay declared above net: members are initialised in the order of declaration, and net
    // takes its pointer from this scope.
    test::FakeNetworkScope network;
    platform::FakeNetwork* net = network.get();
};

TEST_F(LeaderboardsScreen, OpenLevelWithoutATimeShowsUnrankedAndNoDriveButton) {
    enter({{"appID", kPack}, {"isBundled", true}, {"openLevel", 2}});
    EXPECT_EQ(statusText(), Translation::getString(173));
    EXPECT_FALSE(find("drive")->isVisible);
    // Without a recorded time there is nothing to rank, so the screen must not ask the server at
    // all.
    EXPECT_EQ(net->requests().size(), 0u);
}

TEST_F(LeaderboardsScreen, AServedBoardShowsThePlayersRowAndTheDriveButtonSetsTheLevel) {
    // A stored time is what makes the screen fetch the board for level 3 instead of showing the
    // unranked text.
    carLevelProgress[kPack]["3"].time = 25000;
    json rows;
    // Row 4 carries id 7, the player's own, and the others get 101, 102 and so on, so exactly one
    // row can be taken for the player's. Rows are keyed by their position written as text.
    for (int p = 1; p <= 6; ++p)
        rows[std::to_string(p)] = json::array({p == 4 ? 7 : 100 + p, "Kid", 20000 + 1000 * p, "police", "dino"});
    net->respond(EngineConfig.scoreFetcherURL,
                 platform::FakeReply::ok(json{{"pack", 1}, {"operation", "all"}, {"result", {{"3", rows}}}}.dump()));
    enter({{"appID", kPack}, {"isBundled", true}, {"openLevel", 3}});
    // The answer arrives only when polled. Until then the screen is still waiting, and the spinner
    // check below would not hold.
    net->poll();
    runMs(50);
    EXPECT_NE(find("ownRow"), nullptr);
    EXPECT_EQ(find("spinner"), nullptr);
    ASSERT_TRUE(find("drive")->isVisible);
    tap("drive");
    runMs(400);
    // The drive button must store the level of the open board before moving on to the car choice.
    EXPECT_EQ(levelId, 3);
    EXPECT_EQ(current(), "Scenes.CarSelectScene");
}

TEST_F(LeaderboardsScreen, ANetworkErrorShowsTheErrorTextAndTheBackArrowStillWorks) {
    carLevelProgress[kPack]["1"].time = 25000;
    net->respond(EngineConfig.scoreFetcherURL, platform::FakeReply::failure("refused"));
    enter({{"appID", kPack}, {"isBundled", true}, {"openLevel", 1}});
    net->poll();
    runMs(50);
    EXPECT_EQ(statusText(), Translation::getString(174));
    EXPECT_EQ(find("spinner"), nullptr);
    // Changing the tab after a failure has to end in the error text again, not in an empty board.
    tap("tabTop");
    net->poll();
    runMs(50);
    EXPECT_EQ(statusText(), Translation::getString(174));
    tap("back"); // closes the board
    runMs(300);
    tap("back"); // leaves
    runMs(100);
    EXPECT_EQ(current(), "Scenes.LevelScene");
}

TEST_F(LeaderboardsScreen, AMissingRowIsAnsweredByResendingTheBestOnceThenAnError) {
    carLevelProgress[kPack]["1"] = LevelProgress{25000, {}, "police", "dino"};
    // The reply is well formed but holds rows for level 2 only, so the player's stored time on
    // level 1 has no matching row.
    const json empty = json{{"pack", 1}, {"operation", "all"}, {"result", {{"2", {{"1", json::array({1, "A", 1, "sled", "cat"})}}}}}};
    net->respond(EngineConfig.scoreFetcherURL, platform::FakeReply::ok(empty.dump()));
    net->respond(EngineConfig.statsURL, platform::FakeReply::ok("ok"));
    enter({{"appID", kPack}, {"isBundled", true}, {"openLevel", 1}});
    // Fetch, report and second fetch follow one another, each sent after the previous answer has
    // been handled, so one poll is not enough. Six rounds also leave time for a repeated report to
    // show up, which the count of one would catch.
    for (int i = 0; i < 6; ++i) {
        net->poll();
        runMs(20);
    }
    const auto reports = net->requestsTo(EngineConfig.statsURL);
    ASSERT_EQ(reports.size(), 1u);
    // The report is built from stored progress: id is db_idV2, and c, dr and t are the car, driver
    // and time kept for level 1.
    EXPECT_NE(reports[0].url.find("hs=1&id=7&p=1&l=1&c=police&dr=dino&t=25000"), std::string::npos);
    EXPECT_EQ(net->requestsTo(EngineConfig.scoreFetcherURL).size(), 2u); // the forced fetch after the report
    EXPECT_EQ(statusText(), Translation::getString(174));                // still no row, too soon to re-send
}

TEST_F(LeaderboardsScreen, OptingInKeepsTheTimesAndSendsThem) {
    carLeaderboardsEnabled = false;
    carLevelProgress[kPack]["2"] = LevelProgress{41000, {}, "ufo", "cat"};
    // Answers the opt-in question with button 1, which accepts. The next test returns 2 to
    // decline.
    platform::alerts().setResponder([](const platform::AlertInfo&) { return 1; });
    net->respond(EngineConfig.statsURL, platform::FakeReply::ok("ok"));
    enter({{"appID", kPack}, {"isBundled", true}});
    // The alert's answer comes through the event queue, so it must be drained before the poll.
    // Otherwise the report would not have been sent yet.
    platform::eventQueue().drain();
    net->poll();
    EXPECT_TRUE(carLeaderboardsEnabled);
    EXPECT_EQ(carLevelProgress[kPack]["2"].time, 41000);
    ASSERT_EQ(net->requestsTo(EngineConfig.statsURL).size(), 1u);
    EXPECT_EQ(current(), LeaderboardsScene::kSceneName);
}

TEST_F(LeaderboardsScreen, DecliningTheOptInGoesBack) {
    carLeaderboardsEnabled = false;
    platform::alerts().setResponder([](const platform::AlertInfo&) { return 2; });
    enter({{"appID", kPack}, {"isBundled", true}});
    platform::eventQueue().drain();
    runMs(100);
    // Declining leads back to the level screen and leaves the setting off.
    EXPECT_EQ(current(), "Scenes.LevelScene");
    EXPECT_FALSE(carLeaderboardsEnabled);
}

TEST_F(LeaderboardsScreen, TheButtonIsInertWithoutALeaderboardId) {
    db_idV2 = 0;
    LeaderboardsButton::create(&platform::display().stage(), 240, 160, json{{"appID", kPack}});
    auto* b = find("leaderboardsButton");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->alpha, 0);
    // The touch goes to the button's place although it is invisible, to show that it does not
    // react to hits either.
    platform::input().touch(platform::TouchEvent::Phase::Began, 240, 160);
    platform::input().touch(platform::TouchEvent::Phase::Ended, 240, 160);
    runMs(400);
    EXPECT_EQ(current(), "");

    db_idV2 = 9;
    // Placed at y 100 because the first button still stands at y 160, so this touch can reach only
    // the new one.
    LeaderboardsButton::create(&platform::display().stage(), 240, 100, json{{"appID", kPack}});
    platform::input().touch(platform::TouchEvent::Phase::Began, 240, 100);
    platform::input().touch(platform::TouchEvent::Phase::Ended, 240, 100);
    runMs(400);
    EXPECT_EQ(current(), LeaderboardsScene::kSceneName);
}

TEST_F(LeaderboardsScreen, TheDeveloperWindowTakesOnlyItsCodeAndKeepsSixCharacters) {
    db_idV2 = 555;
    usernameV2 = "Fox";
    bool reachedBelow = false; // the menu's own back handling, beneath the window
    // Added before the window opens, so the window has to take the key ahead of this older
    // listener. The lambda's assignment both records the call and returns true for a handled key.
    auto below = platform::input().addKeyListener([&](const platform::KeyEvent&) { return reachedBelow = true; });
    openDeveloperCodeWindow();
    runMs(500);
    auto* field = dynamic_cast<platform::TextField*>(find("code"));
    ASSERT_NE(field, nullptr);
    field->focus();
    platform::TextField::feedText("8042");
    // Four characters and three more make seven. The field keeps the first six and drops the last
    // 9.
    platform::TextField::feedText("699");
    EXPECT_EQ(field->text(), "804269");
    tap("submit");
    // A wrong code leaves the id as it was.
    EXPECT_EQ(db_idV2, 555);
    field->setText(LDH::developerCode());
    tap("submit");
    EXPECT_EQ(db_idV2, 80426);
    EXPECT_EQ(usernameV2, "The App Developer :)");
    // The new id must be in the saved file as soon as the code is accepted, not just in memory.
    EXPECT_NE(platform::fs::readFile(documents() / "data.json")->find("80426"), std::string::npos);

    // The back key closes the window and stops there.
    platform::input().pressKey("back");
    runMs(500);
    EXPECT_FALSE(reachedBelow);
    EXPECT_EQ(platform::sceneManager().getSceneName("overlay"), "");
}

} // namespace
