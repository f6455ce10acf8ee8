/*
 * Exercises the promotion code against a fake network and recorded system calls: picture lookup,
 * store links, market filtering, the more-games scene and inline tiles. The fixture resets shared
 * state, registers the scenes and installs a three-app catalogue. Its tests then start downloads
 * or send touches, let frames pass so the work can finish, and read back requests, opened
 * addresses or named display objects. The link and filter tests need no scene, so they run without
 * the fixture and reset the globals themselves.
 */
#include "../Classes/ScreenTestEnv.hpp"
#include "Classes/Translation.hpp"
#include "Promo/ImageCache.hpp"
#include "Promo/PromoConfig.hpp"
#include "Promo/PromoInfo.hpp"
#include "Scenes/MoreGamesScene.hpp"
#include "Widgets/InlineAd.hpp"
#include "Widgets/ParentLock.hpp"
#include "platform/net/FakeNetwork.hpp"
#include "platform/ui/System.hpp"

#include <fstream>
#include <nlohmann/json.hpp>

using namespace game;
using nlohmann::json;

namespace {

// Builds an entry with its market flags on, so a test names just the fields it wants different;
// keys in extra replace the defaults. The store number follows the id: app 8 gets "appleid" 1008,
// which the link test passes as text.
json app(int id, const std::string& package, json extra = json::object()) {
    json e = {{"id", id},          {"package", package}, {"name", "App " + std::to_string(id)},
              {"icon", "icon_trundleboats.png"}, {"promoicon", "promo_trundleboats.jpg"}, {"appleid", 1000 + id},
              {"google", 1},       {"amazon", 1},        {"apple", 1},
              {"pubid", 1},        {"override", ""}};
    e.update(extra);
    return e;
}

class PromoScreens : public test::ScreenTest {
  protected:
    void SetUp() override {
        ScreenTest::SetUp();
        Translation::load();
        PromoInfo::reset();
        PromoConfig::init();
        packageName = "se.quorvel.brummo";
        Market = "google";
        showMoreGamesScene = true;
        platform::systemServices().reset();
        auto& sm = platform::sceneManager();
        sm.registerScene<MoreGamesScene>(MoreGamesScene::kSceneName);
        sm.registerScene<ParentLock>(ParentLock::kSceneName);
        setConfig(json::array({8, 12, 31}));
    }
    void TearDown() override {
        PromoInfo::reset();
        platform::systemServices().reset();
        ScreenTest::TearDown();
    }
    // The argument sets only the more-games list; the three catalogue apps and the one-app main
    // menu list stay fixed. The gate flag is 0, yet the tap test still expects the gate.
    void setConfig(json moregames) {
        PromoInfo::setConfig({{"apps", json::array({app(8, "se.quorvel.trundleboats"), app(12, "se.quorvel.bubblebakery"),
                                                    app(31, "se.quorvel.puzzlefarm")})},
                              {"moregames", {{"apps", moregames}, {"parentgate", 0}}},
                              {"mainmenu", {{"apps", json::array({12})}}}});
        PromoInfo::forgetRememberedPaths();
    }
    // Four rounds leave room for the two-frame reply delay used below; a test with a longer delay
    // needs more.
    void settle() {
        for (int i = 0; i < 4; ++i) {
            platform::clock().advanceFrame();
            net->poll();
        }
    }
    // Must stay above net: members are initialised in declaration order, and net is a plain
    // pointer taken from this object.
    test::FakeNetworkScope network;
    platform::FakeNetwork* net = network.get();
};

// Compares three effects per case: the folder reported, the number of requests and the file in the
// cache folder. A packaged picture costs no request. The three failing replies must leave neither
// a folder nor a file, or a broken body could later pass for a picture.
TEST_F(PromoScreens, PicturesComeFromTheCacheThenThePackageThenTheServer) {
    const auto caches = platform::fs::baseDir(platform::fs::BaseDir::Caches);
    struct Case {
        const char* name;
        const char* file;
        std::optional<platform::FakeReply> reply; ///< served for a download
        std::optional<std::string> folder;        ///< recorded afterwards
    } cases[] = {
        {"packaged", "icon_trundleboats.png", std::nullopt, "resource"},
        {"served", "new_icon.png", platform::FakeReply::ok("png bytes"), "caches"},
        {"missing on the server", "gone.png", platform::FakeReply::ok("not found", 404), std::nullopt},
        {"server error page", "broken.png", platform::FakeReply::ok("<html>oops</html>", 500), std::nullopt},
        {"cut off", "half.png", platform::FakeReply::ok(std::string(4000, 'x')).cutMidBody(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        net->reset();
        if (c.reply) net->respond(PromoInfo::getIconsURL(), *c.reply);
        ImageCache::check(c.file);
        settle();
        EXPECT_EQ(ImageCache::getImagePath(c.file), c.folder);
        EXPECT_EQ(net->requests().size(), c.reply ? 1u : 0u);
        // An empty optional never equals a text, so the failing cases expect no cached file, and
        // neither does the packaged one.
        EXPECT_EQ(std::filesystem::exists(caches / c.file), c.folder == "caches");
    }
    // A file in both folders is taken from the cache.
    std::ofstream(caches / "icon_bubblebakery.png") << "cached";
    // The temporary stream above closes at the end of its statement, so the file is complete
    // before this check looks for it.
    ImageCache::check("icon_bubblebakery.png");
    EXPECT_EQ(ImageCache::getImagePath("icon_bubblebakery.png"), "caches");
}

// No frame passes between the two checks, so the second comes while the first is unanswered and
// must join it. The six refused names climb out of the folder, name another one, or hold a
// backslash or control character; none may cause a request.
TEST_F(PromoScreens, TwoChecksOfOneFileShareADownloadAndHostileNamesAreRefused) {
    net->respond(PromoInfo::getIconsURL(), platform::FakeReply::ok("png").afterFrames(2));
    ImageCache::check("twice.png");
    ImageCache::check("twice.png");
    for (const char* bad : {"../escape.png", "/etc/passwd", "dir/x.png", "back\\slash.png", "bell\a.png", ".."})
        ImageCache::check(bad);
    settle();
    ASSERT_EQ(net->requests().size(), 1u);
    EXPECT_EQ(net->requests()[0].url, PromoInfo::getIconsURL() + "twice.png");
    EXPECT_FALSE(ImageCache::lookup("../escape.png", "").has_value());
    EXPECT_TRUE(ImageCache::lookup("../escape.png", "defaulticon.png")->placeholder);
}

// packageName has to be set before the links are built, as it becomes the utm_campaign value. %3D
// and %26 are an encoded "=" and "&", which keep the whole campaign text inside the one referrer
// parameter.
TEST(PromoLinks, FollowTheMarketTheLayoutAndTheMode) {
    game::resetGlobals();
    PromoInfo::reset();
    PromoConfig::init();
    packageName = "se.quorvel.brummo";
    const json e = app(8, "se.quorvel.trundleboats");
    const std::string google = "https://play.google.com/store/apps/details?id=se.quorvel.trundleboats";
    // The overlay flag changes source and medium but not the campaign. The samsung link is the
    // Google address without a referrer.
    struct Case {
        const char* market;
        bool overlay;
        std::string moreGames;
    } cases[] = {
        {"google", false, google + "&referrer=utm_source%3DQuorvel%26utm_medium%3DMoreGames%26utm_campaign%3Dse.quorvel.brummo"},
        {"google", true,
         google + "&referrer=utm_source%3DQuorvelInterstitial%26utm_medium%3DMoreGamesInterstitial%26utm_campaign%3Dse.quorvel.brummo"},
        {"samsung", false, google},
        {"amazon", false, "amzn://apps/android?p=se.quorvel.trundleboats"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.market);
        EXPECT_EQ(moreGamesStoreLink(c.market, "se.quorvel.trundleboats", "1008", "", c.overlay), c.moreGames);
    }
    EXPECT_EQ(moreGamesStoreLink("google", "x", "1", "https://example.org/page", false), "https://example.org/page");
    EXPECT_EQ(InlineAd::linkFor(e, "google", true),
              google + "&referrer=utm_source%3DQuorvelMenuScene%26utm_campaign%3Dse.quorvel.brummo");
    EXPECT_EQ(InlineAd::linkFor(e, "google", false),
              google + "&referrer=utm_source%3DQuorvelInline%26utm_campaign%3Dse.quorvel.brummo");
    EXPECT_EQ(InlineAd::linkFor(e, "samsung", false), google);
    // A store number of 0 gives an empty link on apple, not an address for app 0.
    EXPECT_EQ(InlineAd::linkFor(app(8, "p", {{"appleid", 0}}), "apple", false), "");
    EXPECT_EQ(InlineAd::linkFor(app(8, "p", {{"override", "https://x.example/"}}), "amazon", false), "https://x.example/");
}

// True means left out. google and amazon each go by their own flag, so google 0 hides an app on
// google but not on amazon; on apple a 0 in either "appleid" or "apple" is enough. The samsung
// rows are kept, even with the three flags at 0 or with just this app's own package name.
TEST(PromoStoreFilter, LeavesOutThisAppAndAppsOffTheMarket) {
    game::resetGlobals();
    packageName = "se.quorvel.brummo";
    struct Case {
        json entry;
        const char* market;
        bool out;
    } cases[] = {
        {app(1, "se.quorvel.brummo"), "google", true},
        {app(1, "p", {{"google", 0}}), "google", true},
        {app(1, "p", {{"google", 0}}), "amazon", false},
        {app(1, "p", {{"amazon", 0}}), "amazon", true},
        {app(1, "p", {{"appleid", 0}}), "apple", true},
        {app(1, "p", {{"apple", 0}}), "apple", true},
        {app(1, "p", {{"google", 0}, {"amazon", 0}, {"apple", 0}}), "samsung", false},
        {json{{"package", "se.quorvel.brummo"}}, "samsung", false},
        {json{{"package", "se.quorvel.brummo"}}, "apple", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry.dump() + " " + c.market);
        EXPECT_EQ(moreGamesFilteredOut(c.entry, c.market), c.out);
    }
}

// The two gestures pin the limit from both sides: a move of 11 is a drag and opens nothing, a move
// of 10 is still a tap and opens the gate.
TEST_F(PromoScreens, ATapOpensTheGateAndADragOfElevenScrolls) {
    ASSERT_TRUE(platform::sceneManager().gotoScene(MoreGamesScene::kSceneName));
    runMs(800);
    auto* icon = find("app:se.quorvel.trundleboats");
    ASSERT_NE(icon, nullptr);
    const auto b = icon->contentBounds();
    const double x = (b.xMin + b.xMax) / 2, y = (b.yMin + b.yMax) / 2;
    auto& input = platform::input();

    input.touch(platform::TouchEvent::Phase::Began, x, y);
    input.touch(platform::TouchEvent::Phase::Moved, x, y + 11);
    input.touch(platform::TouchEvent::Phase::Ended, x, y + 11);
    runMs(500);
    EXPECT_EQ(platform::sceneManager().getSceneName("overlay"), "");

    input.touch(platform::TouchEvent::Phase::Began, x, y);
    input.touch(platform::TouchEvent::Phase::Moved, x, y + 10);
    input.touch(platform::TouchEvent::Phase::Ended, x, y + 10);
    runMs(500);
    // Even with the configuration's gate flag off, leaving for the store needs the gate.
    EXPECT_EQ(platform::sceneManager().getSceneName("overlay"), ParentLock::kSceneName);
    // The gate is only showing, so nothing may have been opened yet. Running the stored callback
    // stands in for passing the gate.
    EXPECT_TRUE(platform::systemServices().openedURLs().empty());
    ASSERT_TRUE(parentLockCallback);
    parentLockCallback();
    ASSERT_EQ(platform::systemServices().openedURLs().size(), 1u);
    EXPECT_EQ(platform::systemServices().openedURLs()[0].rfind("https://play.google.com/store/apps/details?id=se.quorvel.trundleboats", 0), 0u);
}

// The configured list is 8, 12, 31, so app 8 would lead by itself. With the rotation on app 12 the
// order must start 12, 8, and 12 must not return at its old place.
TEST_F(PromoScreens, TheRotationsAppComesFirstAndIsNotRepeated) {
    promoLastGame = 1; // the rotation stands on "mainmenu.apps"[1], app 12
    ASSERT_TRUE(platform::sceneManager().gotoScene(MoreGamesScene::kSceneName));
    runMs(800);
    auto* first = find("app:se.quorvel.bubblebakery");
    auto* second = find("app:se.quorvel.trundleboats");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_LT(first->contentBounds().xMin, second->contentBounds().xMin);
    int count = 0;
    // A find by name can't reveal a duplicate, so the whole stage is walked and matches are
    // counted. Children that aren't groups fail the cast and end their branch.
    std::function<void(platform::Group&)> walk = [&](platform::Group& g) {
        for (std::size_t i = 0; i < g.numChildren(); ++i) {
            if (g.child(i)->name == "app:se.quorvel.bubblebakery") ++count;
            if (auto* sub = dynamic_cast<platform::Group*>(g.child(i))) walk(*sub);
        }
    };
    walk(platform::display().stage());
    EXPECT_EQ(count, 1);
}

// A tap, the back key and a second tap are sent before any time is run, so the callback has to
// survive repeated requests to close.
TEST_F(PromoScreens, AsTheHouseAdItsCloseRunsTheCallbackOnce) {
    struct Base : platform::Scene {};
    platform::sceneManager().registerScene("Scenes.Base", [] { return std::make_unique<Base>(); });
    platform::sceneManager().gotoScene("Scenes.Base");
    runMs(100);
    int calls = 0;
    platform::SceneOptions o;
    o.params = json{{"actAsInterstitial", true}};
    o.extra = std::function<void()>([&calls] { ++calls; });
    ASSERT_TRUE(platform::sceneManager().showOverlay(MoreGamesScene::kSceneName, o));
    runMs(600);
    auto* close = find("close");
    ASSERT_NE(close, nullptr);
    // Measured once, before the first tap, so the second can aim at the same spot even if the
    // button is gone.
    const auto b = close->contentBounds();
    platform::input().touch(platform::TouchEvent::Phase::Began, (b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
    platform::input().touch(platform::TouchEvent::Phase::Ended, (b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
    platform::input().pressKey("back");
    platform::input().touch(platform::TouchEvent::Phase::Began, (b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
    platform::input().touch(platform::TouchEvent::Phase::Ended, (b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
    runMs(200);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(platform::sceneManager().getSceneName("overlay"), "");
}

// App 777 is not in the catalogue, so app 8 takes its place; once the catalogue holds only app 12,
// there is no app 8 to fall back on and create returns null. The last tile also lacks "enabled"
// and is still made, so that key isn't the cause.
TEST_F(PromoScreens, InlineTilesFallBackToAppEightOrNone) {
    auto tile = InlineAd::create({json{{"enabled", true}, {"appId", 777}}, nullptr, std::nullopt});
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->name, "inlineAd:se.quorvel.trundleboats");
    PromoInfo::setConfig({{"apps", json::array({app(12, "se.quorvel.bubblebakery")})}});
    EXPECT_EQ(InlineAd::create({json{{"appId", 777}}, nullptr, std::nullopt}), nullptr);
    auto grid = InlineAd::create({json{{"appId", 12}}, nullptr, InlineAd::UiConfig{100, 24, {0.2, 0.4, 0.8, 1}}});
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->name, "inlineAd:se.quorvel.bubblebakery");
}

} // namespace
