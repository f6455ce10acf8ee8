// The rating prompt: its mascot by date, the "yes" path per market, its life on a screen (slide, bubble,
// backdrop, cancel, the portrait alert), and on the level screen the rule that offers it, on the stepped
// clock, with the "no" answer's back-off.
#include "Widgets/RatingPopup.hpp"

#include "Scenes/LevelScene.hpp"
#include "Widgets/ParentLock.hpp"

#include "Configs/EngineConfig.hpp"
#include "Configs/TranslationConfig.hpp"
#include "Libs/GoogleAnalytics/GoogleAnalytics.hpp"
#include "game/Classes/ScreenTestEnv.hpp"
#include "platform/audio/RecordingAudio.hpp"
#include "platform/core/EventQueue.hpp"
#include "platform/ui/System.hpp"

#include <cmath>
#include <tuple>

namespace game::test {

namespace {

// One analytics event as plain values, so that a whole run of events can be compared with a single
// ==.
struct RatingHit {
    std::string category, action, label;
    double value;
    bool operator==(const RatingHit&) const = default;
};

class RecordingAnalytics : public GoogleAnalytics {
  public:
    explicit RecordingAnalytics(std::vector<RatingHit>& hits) : hits_(hits) {}
    void event(const std::string& c, const std::string& a, const std::string& l, std::optional<double> v,
               const Extra&) override {
        // An event without a value is stored as -1, which keeps it apart from the 0 that the "no"
        // answer sends.
        hits_.push_back({c, a, l, v.value_or(-1)});
    }

  private:
    // Refers to the fixture's own list, which must outlive this object; TearDown resets ga while
    // the list still exists.
    std::vector<RatingHit>& hits_;
};

// Whole seconds, rounded down, to compare with ratingTimeStamp.
std::int64_t now() {
    return static_cast<std::int64_t>(std::floor(platform::clock().epochSeconds()));
}

} // namespace

TEST(RatingMascot, FollowsTheLocalDate) {
    // The days sit at the edges of each season: the cat from 10 October to 3 November, the santa
    // from 1 to 31 December, the unicorn on the days just outside them.
    const std::tuple<int, int, const char*> cases[] = {
        {10, 9, "fairytale_unicorn_256"}, {10, 10, "halloween_cat_256"}, {11, 3, "halloween_cat_256"},
        {11, 4, "fairytale_unicorn_256"}, {12, 1, "winter_santa_256"},   {12, 31, "winter_santa_256"},
        {1, 1, "fairytale_unicorn_256"},
    };
    for (const auto& [month, day, sheet] : cases) {
        const RatingMascot& m = mascotFor(month, day);
        EXPECT_NE(std::string(m.sheet).find(sheet), std::string::npos) << month << "/" << day;
    }
    EXPECT_EQ(std::string(mascotFor(12, 24).sound), "Resource/Sounds/santa.mp3");
    EXPECT_EQ(std::string(mascotFor(10, 31).sound), "Resource/Sounds/lion1.mp3");
    EXPECT_EQ(mascotFor(10, 31).frameWidth, 208);
}

// Shows the popup on a bare group instead of a real screen. Alerts, system services and analytics
// are global, so they are reset on both sides of each test; otherwise an opened page or alert
// would count in the next one.
class RatingPopupTest : public ScreenTest {
  protected:
    void SetUp() override {
        ScreenTest::SetUp();
        ASSERT_TRUE(TranslationConfig::load());
        platform::systemServices().reset();
        platform::alerts().reset();
        Market = "google";
        ga = std::make_unique<RecordingAnalytics>(hits);
        screen = platform::newGroup(&platform::display().stage());
    }
    void TearDown() override {
        screen->removeSelf();
        ga.reset();
        platform::alerts().reset();
        platform::systemServices().reset();
        ScreenTest::TearDown();
    }
    /// Steps the clock by whole seconds as the loop would, frame by frame.
    void playSeconds(double s) { runMs(s * 1000); }
    /// The level screen's way: close callback, backdrop, show.
    std::shared_ptr<RatingPopup> offer() {
        auto p = RatingPopup::create("levelScene");
        screen->insert(p->group());
        // The popup stores this callback, so a shared pointer captured here would make it own
        // itself and never be freed.
        std::weak_ptr<RatingPopup> w = p;
        p->setOnCloseCallback([this, w] {
            // introEnds goes up only when the backdrop has finished fading, not when the popup
            // closes. This is the point at which a level screen would go on with its intro.
            if (auto q = w.lock()) q->hideDarkBox([this] { ++introEnds; });
        });
        // The backdrop is added after the popup's group, so showDarkBox() has to place it behind
        // the group for the buttons to stay in reach.
        p->showDarkBox(screen.get());
        p->show(true);
        return p;
    }
    // Sends a full touch, down and up, at the centre of the object. It goes through the normal
    // input path, so anything lying in front can catch it.
    static void tap(const platform::DisplayObject& o) {
        auto b = o.contentBounds();
        const double x = (b.xMin + b.xMax) / 2, y = (b.yMin + b.yMax) / 2;
        platform::input().touch(platform::TouchEvent::Phase::Began, x, y);
        platform::input().touch(platform::TouchEvent::Phase::Ended, x, y);
    }

    game::test::RecordingAudioScope audio;
    std::vector<RatingHit> hits;
    std::shared_ptr<platform::Group> screen;
    int introEnds = 0;
};

struct YesCase {
    const char* market;
    const char* url;
    // True when the market's page opens through the system's store popup rather than as a URL.
    bool storePopup;
};

TEST_F(RatingPopupTest, YesRatesAndOpensTheMarketsStorePage) {
    const YesCase cases[] = {
        {"google", "", true},
        {"amazon", "http://www.amazon.com/gp/mas/dl/android?p=se.quorvel.brummo", false},
        {"samsung", "", false},
    };
    for (const YesCase& c : cases) {
        SCOPED_TRACE(c.market);
        Market = c.market;
        // The "yes" of the previous market left this true, which would make the check below pass
        // without a tap.
        rateApp = false;
        hits.clear();
        platform::systemServices().reset();
        auto p = offer();
        // The slide takes about a second and the buttons ignore touches until it ends.
        playSeconds(1.1);
        tap(*p->yesButton());
        // Both answers are sent with the action "Yes"; the value tells them apart, 1 for yes and 0
        // for no.
        EXPECT_EQ(hits, (std::vector<RatingHit>{{"Rating", "Yes", "", 1}})) << "and no \"no\" event";
        EXPECT_TRUE(rateApp);
        const auto& system = platform::systemServices();
        EXPECT_EQ(system.openedURLs(), *c.url ? std::vector<std::string>{c.url} : std::vector<std::string>{});
        EXPECT_EQ(system.appPages().size(), c.storePopup ? 1u : 0u);
        playSeconds(1.2);
        EXPECT_EQ(p->state(), RatingPopup::State::Gone);
        p->group()->removeSelf();
    }
    // One for each market: the close callback ran once per popup and each backdrop faded out to
    // the end.
    EXPECT_EQ(introEnds, 3);
    Market = "apple";
    appleID = "";
    EXPECT_FALSE(canOpenRatePage()) << "no App Store id: no broken address";
    appleID = "987";
    EXPECT_EQ(appleReviewLink(), "https://itunes.apple.com/app/id987?action=write-review&mt=8");
}

TEST_F(RatingPopupTest, ArrivesInTheCornerWithItsSoundOnceAndTheButtonsLiveOnlyWhenShown) {
    auto p = offer();
    const double cw = platform::display().contentWidth(), ch = platform::display().contentHeight();
    // No frame has run yet, so the group still stands at the start of its slide.
    EXPECT_DOUBLE_EQ(p->group()->y, RatingPopup::kHiddenOffset);
    EXPECT_EQ(screen->children().back(), p->group()) << "in front of its backdrop";
    ASSERT_EQ(audio->plays().size(), 1u);
    EXPECT_EQ(audio->plays()[0].path, p->mascotInfo().sound);
    EXPECT_GE(audio->plays()[0].channel, 2);

    playSeconds(0.5);
    tap(*p->noButton()); // still sliding in: nothing happens
    EXPECT_TRUE(hits.empty());
    EXPECT_FALSE(p->bubble()->isVisible);
    // Together with the 0.5 s above this makes 1.1 s, just past the end of the slide.
    playSeconds(0.6);
    EXPECT_EQ(p->state(), RatingPopup::State::Shown);
    EXPECT_DOUBLE_EQ(p->group()->y, 0);
    auto m = p->mascot()->contentBounds();
    // The mascot's right and bottom edges meet the corner of the content, whatever size its frame
    // has.
    EXPECT_NEAR(m.xMax, cw, 0.01);
    EXPECT_NEAR(m.yMax, ch, 0.01);
    auto b = p->bubble()->contentBounds();
    EXPECT_GE(b.xMin, 0);
    EXPECT_LT(b.xMax, m.xMax);
    EXPECT_GT(b.xMax, m.xMin) << "the bubble overlaps the mascot a little";
    EXPECT_LT(p->noButton()->x, p->yesButton()->x);
    const int frame = p->mascot()->frame();
    playSeconds(0.3);
    EXPECT_NE(p->mascot()->frame(), frame) << "the mascot waves";

    // A touch on the backdrop reaches nothing beneath.
    int beneath = 0;
    auto under = platform::newRect(&platform::display().stage(), 20, 20, 30, 30);
    // At the back of the stage the rectangle lies under the backdrop, so the touch would reach it
    // if the backdrop let it through.
    platform::display().stage().toBack(under.get());
    under->onTouch = [&](const platform::TouchEvent&) { return ++beneath > 0; };
    platform::input().touch(platform::TouchEvent::Phase::Began, 20, 20);
    platform::input().touch(platform::TouchEvent::Phase::Ended, 20, 20);
    EXPECT_EQ(beneath, 0);
    under->removeSelf();

    // The recording player does not end sounds by itself; finish() plays the part of the sound
    // reaching its end, after which the popup lets go of it. That is why the second show() below
    // adds no play.
    audio->finish(audio->plays()[0].channel);
    tap(*p->noButton());
    playSeconds(1);
    EXPECT_EQ(p->state(), RatingPopup::State::Gone);
    p->show(true);
    playSeconds(1.1);
    EXPECT_EQ(audio->plays().size(), 1u) << "the sound was released when it played through";
}

TEST_F(RatingPopupTest, CancelWhileOpenSendsNothingAndRunsNoCallback) {
    // Any value other than 1 would do: cancelling a popup whose bubble is up sets the count to 1,
    // so an unchanged 7 shows that this did not happen.
    numberOfLaunches = 7;
    auto p = offer();
    playSeconds(0.3);
    p->cancel();
    EXPECT_EQ(numberOfLaunches, 7) << "the bubble was not up yet";
    const int channel = audio->plays().at(0).channel;
    EXPECT_EQ(audio->playingPath(channel), "") << "the mascot's sound stops";

    auto q = offer();
    playSeconds(1.1);
    q->cancel();
    EXPECT_EQ(numberOfLaunches, 1);
    // Gives a slide, fade or callback left over from the cancelled popups time to run, so that the
    // zero counts below mean something.
    playSeconds(2);
    EXPECT_TRUE(hits.empty());
    EXPECT_EQ(introEnds, 0);
}

TEST_F(RatingPopupTest, PortraitAsksWithTheSystemAlertAndOnlyItsFirstButtonRates) {
    // The popup picks the system alert when the content is higher than it is wide, so the display
    // is started again at 320 x 480.
    platform::display().shutdown();
    platform::DisplayConfig config;
    config.headless = true;
    config.pixelWidth = 320;
    config.pixelHeight = 480;
    config.contentWidth = 320;
    config.contentHeight = 480;
    ASSERT_TRUE(platform::display().init(config));
    ASSERT_GT(platform::display().contentHeight(), platform::display().contentWidth());

    // The second button goes first and must add nothing: after both rounds the list holds just the
    // one event from the first button.
    for (int button : {2, 1}) {
        SCOPED_TRACE(button);
        int closes = 0;
        auto p = RatingPopup::create();
        p->setOnCloseCallback([&] { ++closes; });
        p->show(true);
        EXPECT_EQ(closes, 1) << "the close callback does not wait for the alert";
        ASSERT_EQ(platform::alerts().open().size(), 1u);
        EXPECT_EQ(platform::alerts().open()[0].buttons.size(), 2u);
        platform::alerts().answer(button);
        // The answer reaches the popup through the event queue, so without this the checks below
        // would run too early.
        platform::eventQueue().drain();
    }
    EXPECT_EQ(hits, (std::vector<RatingHit>{{"Rating", "Yes", "", 1}}));
    EXPECT_TRUE(rateApp);
    // Neither answer leaves behind the -600 that the "no" button sets on the level screen.
    EXPECT_EQ(noRatingSecondsPlayed, 0);
    EXPECT_EQ(platform::systemServices().appPages().size(), 1u);
}

// Puts the popup on the real level screen, where the screen itself decides on entry whether to
// offer it. The decision depends on the time since ratingTimeStamp, the seconds kept in
// noRatingSecondsPlayed and a few globals, which the tests set before they call enter().
class RatingOnLevelScreen : public RatingPopupTest {
  protected:
    void SetUp() override {
        RatingPopupTest::SetUp();
        auto& sm = platform::sceneManager();
        registerLevelFlowScenes();
        sm.registerScene<Blank>("Scenes.MenuScene");
        sm.registerScene<Blank>("Scenes.CarSelectScene");
        sm.registerScene<ParentLock>(ParentLock::kSceneName);
        // The rule reports its conditions in the log, and the tests read them back from there.
        LOGGER.setLogLevel(LogLevel::Debug);
        // Starts the session at the test's own clock; a stamp from an earlier test would add to
        // the play time.
        ratingTimeStamp = now();
    }
    void TearDown() override {
        platform::sceneManager().reset();
        LevelScene::stopMusic();
        RatingPopupTest::TearDown();
    }
    /// Enters the level screen as the podium's home button does (no preview) and lets it settle.
    LevelScene& enter(bool fromMenu = false) {
        nlohmann::json p{{"appID", "se.quorvel.trundlewop"}, {"isBundled", true}};
        if (fromMenu) p["fromMenu"] = true;
        platform::SceneOptions o;
        o.params = platform::SceneParams(p);
        // Forgets earlier log lines, so that logged() speaks for this entry alone.
        lines.clear();
        platform::sceneManager().gotoScene(LevelScene::kSceneName, o);
        runMs(50);
        auto* s = dynamic_cast<LevelScene*>(platform::sceneManager().getScene(LevelScene::kSceneName));
        EXPECT_TRUE(s);
        return *s;
    }
    static bool offered(const LevelScene& s) {
        // A popup that exists but is still Hidden has not been offered.
        return s.ratingPopup() && s.ratingPopup()->state() != RatingPopup::State::Hidden;
    }
    class Blank : public platform::Scene {};
};

TEST_F(RatingOnLevelScreen, TheRuleCountsPlayTimeAndLooksAtRatingMarketOfflineAndPlace) {
    // Two times are checked: earlier seconds plus this session must reach 300, and the session
    // alone must be over 120. With 250 earlier seconds, a session of 121 gives 371 and is offered;
    // a session of 120 gives 370 but is refused for its length.
    struct Case {
        const char* name;
        std::int64_t noRatingSeconds;
        double sessionSeconds;
        bool rated, offline;
        const char* market;
        const char* place;
        bool offered;
    };
    const Case cases[] = {
        {"before five minutes of play", 0, 299, false, false, "google", "levelScene", false},
        {"at five minutes", 0, 300, false, false, "google", "levelScene", true},
        {"earlier play counts", 250, 121, false, false, "amazon", "levelScene", true},
        {"but never within two minutes of the start", 250, 120, false, false, "google", "levelScene", false},
        {"rated already", 0, 400, true, false, "google", "levelScene", false},
        {"offline", 0, 400, false, true, "google", "levelScene", false},
        {"the apple market", 0, 400, false, false, "apple", "levelScene", false},
        {"samsung is asked too", 0, 400, false, false, "samsung", "levelScene", true},
        {"offered on the menu instead", 0, 400, false, false, "google", "menuScene", false},
        {"no place set counts as the menu", 0, 400, false, false, "google", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double epoch = platform::clock().epochSeconds();
        ratingTimeStamp = now();
        noRatingSecondsPlayed = c.noRatingSeconds;
        rateApp = c.rated;
        offlineMode = c.offline;
        Market = c.market;
        EngineConfig.ratingPopup = c.place;
        // From 1000.3 with a session of 300 this runs 300.2 s and stops at 1300.5. The 50 ms in
        // enter() then stay within the same second, and 1300 - 1000 gives exactly 300.
        playSeconds(c.sessionSeconds + 0.5 -
                    (epoch - std::floor(epoch))); // mid-second, as whole seconds count
        LevelScene& s = enter();
        EXPECT_EQ(offered(s), c.offered);
        EXPECT_EQ(s.introDone(), !c.offered) << "the intro waits for the prompt";
        const std::int64_t secs = static_cast<std::int64_t>(c.sessionSeconds);
        EXPECT_TRUE(logged(
            "[Rating Popup] Conditions:\nSeconds: " + std::to_string(c.noRatingSeconds + secs) +
            "/300\nSession length: " + std::to_string(secs) +
            "/120\nRate App: " + (c.rated ? "true" : "false") + "\nMarket: " + c.market + "\nOffline Mode: " +
            (c.offline ? "true" : "false") + "\nPopup Scene: " + (*c.place ? c.place : "menuScene")))
            << (lines.empty() ? "" : lines.back());
        // Leaves the screen, and any popup on it, before the next case changes the settings.
        platform::sceneManager().gotoScene("Scenes.MenuScene");
        runMs(50);
    }
}

TEST_F(RatingOnLevelScreen, NotFromTheMenusPreview) {
    // Long enough to meet the rule; the missing log line below shows that it was not even looked
    // at.
    playSeconds(400);
    LevelScene& s = enter(true);
    EXPECT_FALSE(offered(s));
    EXPECT_FALSE(logged("Conditions:"));
}

TEST_F(RatingOnLevelScreen, NoBacksOffForFifteenMinutesAndLeavingWithTheBubbleOpenSendsNothing) {
    playSeconds(300);
    LevelScene& s = enter();
    ASSERT_TRUE(offered(s));
    playSeconds(1.1);
    auto p = s.ratingPopup();
    ASSERT_EQ(p->state(), RatingPopup::State::Shown);
    tap(*p->noButton());
    // The back-off is a negative start for the play time: 300 - (-600) = 900 seconds until the
    // total reaches 300 again.
    EXPECT_EQ(noRatingSecondsPlayed, -600);
    EXPECT_EQ(ratingTimeStamp, now());
    EXPECT_EQ(numberOfLaunches, 1);
    EXPECT_EQ(hits, (std::vector<RatingHit>{{"Rating", "Yes", "", 0}}));
    // The popup and its backdrop go one after the other, so the intro is still held at 0.7 s and
    // free at 1 s.
    playSeconds(0.7);
    EXPECT_FALSE(s.introDone()) << "the backdrop fades first";
    playSeconds(0.3);
    EXPECT_TRUE(s.introDone());
    EXPECT_EQ(p->darkBox(), nullptr) << "nothing of the backdrop is left";

    // With the second just played this makes 899, and -600 + 899 = 299 falls one short of the 300
    // needed. One second more gives exactly 300.
    playSeconds(898);
    EXPECT_FALSE(offered(enter())) << "899 s after no";
    playSeconds(1);
    LevelScene& again = enter();
    EXPECT_TRUE(offered(again)) << "900 s after no";

    playSeconds(1.1);
    // Set away from 1 so that the change on leaving can be seen.
    numberOfLaunches = 5;
    hits.clear();
    // Leaving the scene cancels the open popup, which counts as neither yes nor no.
    platform::sceneManager().gotoScene("Scenes.MenuScene");
    runMs(2000);
    EXPECT_EQ(numberOfLaunches, 1) << "the bubble was up";
    EXPECT_TRUE(hits.empty()) << "no event for leaving";
}

TEST_F(RatingOnLevelScreen, YesEndsTheOffersForGood) {
    playSeconds(300);
    LevelScene& s = enter();
    playSeconds(1.1);
    tap(*s.ratingPopup()->yesButton());
    EXPECT_TRUE(rateApp);
    EXPECT_EQ(platform::systemServices().appPages().size(), 1u);
    playSeconds(1.2);
    EXPECT_TRUE(s.introDone());
    // Far beyond the 900 s that follow a "no", so only the rating itself can hold the offer back.
    playSeconds(5000);
    EXPECT_FALSE(offered(enter()));
}

} // namespace game::test
