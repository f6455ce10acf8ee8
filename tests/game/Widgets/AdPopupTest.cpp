/*
 * Exercises the consent prompt together with the consent manager and the ad manager, from the
 * offer to the start of the ad networks. The fixture puts the game on an Android device in Germany
 * with the google market, where the prompt is offered, and drives it with simulated touches and a
 * simulated clock. Agreeing has to set consent level 1, start the network once and call the
 * closing callback once, however often the button is tapped. The second test changes one condition
 * at a time and expects no offer. The managers and the prompt are globals, so they are built and
 * released in a fixed order around each test.
 */
#include "Widgets/AdPopup.hpp"

#include "Classes/AdManagerNew.hpp"
#include "Classes/GDPRManager.hpp"
#include "Classes/Translation.hpp"
#include "game/Classes/ScreenTestEnv.hpp"
#include "platform/ads/AdSdk.hpp"
#include "platform/ui/System.hpp"

namespace game {
namespace {

class AdPopupTest : public test::ScreenTest {
  protected:
    void SetUp() override {
        ScreenTest::SetUp();
        platform::ads::resetSdks();
        platform::systemServices().reset();
        Translation::load();
        // Device, market and ad settings come before the managers, which are initialised under
        // these conditions.
        device().platform = "android";
        device().platformVersion = "13";
        device().locale = "de_DE";
        device().environment = "device";
        Market = "google";
        GameConfig.admobAppID = "ca-app-pub-1~2";
        kidozAdConfig = {"5", "abcdefghijklmnopqrstuvwxyz012345", "bottom", "right"};
        gdpr = std::make_unique<GDPRManager>();
        gdpr->init();
        // The ad manager is built after the consent manager and released before it, so consent is
        // there for as long as the ad manager lives.
        adManager = std::make_unique<AdManagerNew>();
        adManager->init(true);
        view = platform::newGroup(&platform::display().stage());
        adPrompt = AdPopup::create(view.get());
    }
    void TearDown() override {
        adPrompt.reset();
        adManager.reset();
        gdpr.reset();
        platform::ads::resetSdks();
        ScreenTest::TearDown();
    }
    // A tap as a finger gives it, on a named part of the prompt.
    void tap(const char* name) {
        auto* part = find(*adPrompt->group(), name);
        ASSERT_NE(part, nullptr) << name;
        auto b = part->contentBounds();
        double x = (b.xMin + b.xMax) / 2, y = (b.yMin + b.yMax) / 2;
        platform::input().touch(platform::TouchEvent::Phase::Began, x, y);
        platform::input().touch(platform::TouchEvent::Phase::Ended, x, y);
    }
    // Searches depth first and returns the first part with the name, or null if there is none, so
    // names have to be unique within the prompt.
    static platform::DisplayObject* find(platform::Group& g, const std::string& name) {
        for (std::size_t i = 0; i < g.numChildren(); ++i) {
            auto* c = g.child(i);
            if (c->name == name) return c;
            if (auto* sub = dynamic_cast<platform::Group*>(c))
                if (auto* f = find(*sub, name)) return f;
        }
        return nullptr;
    }
    std::shared_ptr<platform::Group> view;
};

TEST_F(AdPopupTest, AgreeingOnceRecordsConsentStartsTheNetworksAndCloses) {
    int closes = 0;
    ASSERT_TRUE(AdPopup::offer(*view, [&closes] { ++closes; }));
    EXPECT_TRUE(adPrompt->darkBoxShown());
    adPrompt->show(false); // ignored: it is still sliding in
    runMs(800);
    ASSERT_TRUE(adPrompt->bubbleVisible());
    EXPECT_FALSE(adPrompt->animating());

    // Reading more opens the page on each tap but is no answer: the prompt stays up and no network
    // has been started.
    for (int i = 0; i < 3; ++i)
        tap("learn");
    EXPECT_EQ(platform::systemServices().openedURLs().size(), 3u);
    EXPECT_TRUE(adPrompt->bubbleVisible());
    EXPECT_TRUE(adPrompt->darkBoxShown());
    EXPECT_FALSE(platform::ads::sdk("admob").calls().size());

    tap("agree");
    tap("agree"); // during the slide-out: nothing more
    // Without a guard during the slide-out, the second tap would show up below as a second start
    // or a second close.
    EXPECT_EQ(gdpr->consentLevel, 1);
    EXPECT_EQ(platform::ads::sdk("admob").calls().size(), 1u) << "one start";
    // The callback comes at the end of the slide-out, so it is counted only after that has run.
    runMs(600);
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(adPrompt->darkBoxShown());
    EXPECT_FALSE(AdPopup::offer(*view, {})) << "level 1 counts as consent";
}

TEST_F(AdPopupTest, NotOfferedWhereNoConsentIsAsked) {
    struct Case {
        const char* market;
        bool offline;
        bool enabled;
    };
    // Each case has a single reason: amazon and apple don't ask, google is offline in the third,
    // and ads are disabled in the fourth.
    for (const Case& c : {Case{"amazon", false, true}, Case{"apple", false, true}, Case{"google", true, true},
                          Case{"google", false, false}}) {
        Market = c.market;
        offlineMode = c.offline;
        // A new manager is built for each case so that its init runs under that case's conditions.
        // The configuration hook has to be set before init.
        adManager = std::make_unique<AdManagerNew>();
        // The case is captured by value, because the manager keeps the hook beyond this pass of
        // the loop.
        adManager->promoConfig = [c] { return nlohmann::json{{"adConfig", {{"enabled", c.enabled}}}}; };
        adManager->init(true);
        EXPECT_FALSE(AdPopup::offer(*view, {})) << c.market << c.offline << c.enabled;
    }
}

} // namespace
} // namespace game
