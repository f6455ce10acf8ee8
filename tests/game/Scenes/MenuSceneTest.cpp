// The main menu's back key: a hint first, and only a second press within three seconds leaves the app.
#include "Scenes/MenuScene.hpp"

#include "Configs/TranslationConfig.hpp"
#include "Widgets/toastMessagingService.hpp"
#include "game/Classes/ScreenTestEnv.hpp"

namespace game::test {

namespace tms = toastMessagingService;

// Every test here starts with the menu already entered and an empty toast layer, so the only toast
// that can be counted is the one the back key brings up.
class MenuSceneTest : public ScreenTest {
  protected:
    void SetUp() override {
        ScreenTest::SetUp();
        ASSERT_TRUE(TranslationConfig::load());
        // The toast service is handed a raw pointer to this group. The fixture therefore keeps it
        // in a member, and TearDown resets the service before that member is destroyed.
        layer = platform::newGroup();
        tms::reset();
        tms::setLayer({layer.get(), 480, 320});
        auto& scenes = platform::sceneManager();
        // A scene is entered by its name, so it has to be registered before gotoScene.
        scenes.registerScene<MenuScene>(MenuScene::kSceneName);
        scenes.gotoScene(MenuScene::kSceneName);
        runMs(100);
    }
    // Scenes go first, then the toasts they may have shown, and the base fixture last, the reverse
    // of the order in SetUp.
    void TearDown() override {
        platform::sceneManager().reset();
        tms::reset();
        ScreenTest::TearDown();
    }
    std::shared_ptr<platform::Group> layer;
};

// The presses come at 0, 2900 and 3100 ms. pressKey returns true when the game takes the key and
// false when it is left to the system, so the sequence has to read true, false, true.
TEST_F(MenuSceneTest, FirstBackShowsTheHintAndASecondWithinThreeSecondsIsLeftToTheSystem) {
    // Another key must neither be taken nor start the three-second count.
    EXPECT_FALSE(platform::input().pressKey("volumeUp"));
    EXPECT_TRUE(platform::input().pressKey("back")) << "the first press is taken";
    EXPECT_EQ(tms::runningToasts().size(), 1u) << "and shows the hint";
    // 2900 ms is just inside the 3000 ms window that the first press opened.
    runMs(2900);
    EXPECT_FALSE(platform::input().pressKey("deleteBack")) << "the second press leaves the app";
    // This brings the time since the first press to 3100 ms. The window runs from that press: had
    // the second one prolonged it, the next press would not be taken.
    runMs(200);
    EXPECT_TRUE(platform::input().pressKey("back"))
        << "three seconds after the first, the count starts again";
    EXPECT_EQ(tms::runningToasts().size(), 1u) << "with a new hint, the first one gone";
}

} // namespace game::test

#include "Configs/ResourcePaths.hpp"
#include "Promo/PromoConfig.hpp"
#include "Promo/PromoInfo.hpp"
#include "Promo/PromoLoader.hpp"
#include "Widgets/ParentLock.hpp"
#include "platform/ui/System.hpp"

namespace game::test {

namespace tms = toastMessagingService;

// Two rules are tested without any scene: which address a market gets for a promoted app, and when
// an app is left out of the menu on a market.
TEST(MenuPromoLink, LinkPerMarketAndAppsTheMenuSkips) {
    PromoInfo::reset();
    // This is the running app's own package. The skip cases below give an entry the same package
    // to make it count as the app itself.
    packageName = "se.quorvel.brummo";
    const nlohmann::json app = {{"package", "se.quorvel.diggers"},
                                {"appleid", 42},
                                {"google", 1},
                                {"amazon", 1},
                                {"apple", 1},
                                {"override", ""}};
    struct Case {
        const char* market;
        const char* link;
    };
    const Case links[] = {
        {"google", "market://details?id=se.quorvel.diggers"},
        {"samsung", "market://details?id=se.quorvel.diggers"},
        {"apple", "https://apps.apple.com/app/id42?mt=8&ct=xp&at=q8w2rtx"},
        {"amazon", "http://www.amazon.com/gp/mas/dl/android?p=se.quorvel.diggers"},
    };
    for (const auto& c : links)
        EXPECT_EQ(MenuScene::linkFor(app, c.market), c.link) << c.market;
    // Works on a copy of the entry, so each case differs from the full one in a single key and the
    // cases can't affect each other.
    auto with = [&](const char* key, nlohmann::json v) {
        auto a = app;
        a[key] = v;
        return a;
    };
    // A filled override replaces the market's own link, while the empty one in the base entry
    // leaves the market to decide.
    EXPECT_EQ(MenuScene::linkFor(with("override", "https://example.org/x"), "google"),
              "https://example.org/x");

    struct Skip {
        nlohmann::json entry;
        const char* market;
        bool skipped;
    };
    // Without any store keys, the entry shows what an absent key means: apple skips it as if the
    // id were 0, while samsung still shows it.
    nlohmann::json noStores = {{"package", "se.quorvel.brummo"}};
    // A zero counts only on the market it belongs to: amazon 0 skips the app on amazon but not on
    // google. Samsung looks at neither its own package nor the store keys in these cases.
    const Skip skips[] = {
        {app, "google", false},
        {with("package", "se.quorvel.brummo"), "google", true},
        {with("google", 0), "google", true},
        {with("amazon", 0), "amazon", true},
        {with("amazon", 0), "google", false},
        {with("appleid", 0), "apple", true},
        {with("package", "se.quorvel.brummo"), "samsung", false},
        {noStores, "apple", true},
        {noStores, "samsung", false},
    };
    for (const auto& s : skips)
        EXPECT_EQ(MenuScene::skipApp(s.entry, s.market), s.skipped) << s.entry.dump() << " on " << s.market;
}

// Opening the menu is left to the tests instead of SetUp, because the gate setting has to be in
// the configuration before the menu is entered and one test needs two values of it.
class MenuGateTest : public ScreenTest {
  protected:
    void TearDown() override {
        platform::sceneManager().reset();
        tms::reset();
        ScreenTest::TearDown();
    }
    void open(int parentgate) {
        ASSERT_TRUE(TranslationConfig::load());
        layer = platform::newGroup();
        tms::reset();
        tms::setLayer({layer.get(), 480, 320});
        Market = "google";
        packageName = "se.quorvel.brummo";
        ASSERT_TRUE(PromoLoader::load(paths::kPromoConfig, false));
        // This is a copy, so the changed gate value takes effect only once setConfig hands it
        // back.
        auto config = PromoInfo::getInfo();
        config["mainmenu"]["parentgate"] = parentgate;
        PromoInfo::setConfig(config);
        promoLastGame = 1;
        showMoreGamesScene = false;
        // Forgets the addresses opened before, so a test that opens the menu twice can expect
        // exactly one address each time.
        platform::systemServices().reset();
        auto& scenes = platform::sceneManager();
        scenes.registerScene<ParentLock>(ParentLock::kSceneName);
        scenes.registerScene<MenuScene>(MenuScene::kSceneName);
        scenes.gotoScene(MenuScene::kSceneName);
        runMs(3000);
        // The scene belongs to the scene manager. The pointer is fetched anew on each open and
        // must not be used after the manager's reset.
        menu = dynamic_cast<MenuScene*>(scenes.getScene(MenuScene::kSceneName));
        ASSERT_TRUE(menu);
    }
    // Presses and releases at the object's own origin, mapped to screen coordinates, then gives
    // whatever the release opened 500 ms to appear.
    void release(platform::DisplayObject* object) {
        double x = 0, y = 0;
        object->localToContent(0, 0, x, y);
        platform::input().touch(platform::TouchEvent::Phase::Began, x, y);
        platform::input().touch(platform::TouchEvent::Phase::Ended, x, y);
        runMs(500);
    }
    MenuScene* menu = nullptr;
    std::shared_ptr<platform::Group> layer;
};

TEST_F(MenuGateTest, TheStoreLinkWaitsBehindTheGateEvenWhenTheConfigurationSaysNone) {
    // Both settings must give the same result: 1 asks for the gate, and 0 must not be able to
    // switch it off for a store link.
    for (int parentgate : {1, 0}) {
        SCOPED_TRACE(parentgate);
        open(parentgate);
        ASSERT_TRUE(menu->promoIcon());
        release(menu->promoIcon());
        EXPECT_EQ(platform::sceneManager().getSceneName("overlay"), ParentLock::kSceneName);
        EXPECT_TRUE(platform::systemServices().openedURLs().empty()) << "nothing opens before the answer";
        ASSERT_TRUE(parentLockCallback);
        // Calling the stored callback takes the place of a right answer, so the test needn't solve
        // the gate's sum.
        parentLockCallback();
        EXPECT_EQ(platform::systemServices().openedURLs(),
                  std::vector<std::string>{"market://details?id=se.quorvel.littlediggers"});
        // Clears the overlay, so the gate seen in the second pass can't be the one left from the
        // first.
        platform::sceneManager().reset();
    }
}

TEST_F(MenuGateTest, TheDeveloperCornerOpensTheGateAtEveryFifthRelease) {
    open(1);
    // Four releases must leave the overlay empty; the fifth, after the check, is the one that
    // opens the gate.
    for (int i = 1; i <= 4; ++i)
        release(menu->developerCorner());
    EXPECT_EQ(platform::sceneManager().getSceneName("overlay"), "");
    release(menu->developerCorner());
    EXPECT_EQ(platform::sceneManager().getSceneName("overlay"), ParentLock::kSceneName)
        << "the developer window only behind the gate";
}

} // namespace game::test
