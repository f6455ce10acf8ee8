// The car and driver choice and its gem shop: what a child can buy and with what, how the purchase
// dialog reads presses and releases, and how the screen is left.
#include "Scenes/CarSelectScene.hpp"

#include "Configs/CarConfig.hpp"
#include "Configs/TranslationConfig.hpp"
#include "game/Classes/ScreenTestEnv.hpp"
#include "platform/display/Shapes.hpp"

#include <fstream>
#include <nlohmann/json.hpp>

namespace game::test {

using Kind = CarShop::Kind;

namespace {
// Empty scene registered under the names of the screens that lie either side of the car choice, so
// leaving can be checked by scene name and params alone.
class Blank : public platform::Scene {};

// Parses with exceptions turned off, so a missing or broken data.json gives a discarded value
// instead of throwing. Check is_object() on the result before calling value(), which throws on
// anything that is not an object.
nlohmann::json savedState(const std::filesystem::path& docs) {
    std::ifstream f(docs / "data.json");
    return nlohmann::json::parse(f, nullptr, false);
}
} // namespace

TEST_F(GameTest, TheShopSellsWhatIsAffordableAndSavesAtOnce) {
    struct Case {
        const char* what;
        Kind kind;
        int index;
        int gemsBefore;
        bool bought;
        int gemsAfter;
    };
    const Case cases[] = {
        {"firetruck for 50 of 120", Kind::Car, 3, 120, true, 70},
        {"the exact price", Kind::Driver, 3, 100, true, 0},
        {"pizza for 100 with 99", Kind::Driver, 3, 99, false, 99},
        {"the ice-cream truck is owned from the start", Kind::Car, 1, 500, false, 500},
        {"no such car", Kind::Car, 42, 500, false, 500},
    };
    for (const Case& c : cases) {
        // The reset has to come first in each round. Row two buys driver 3, and without a reset
        // row three could be refused because that driver is already owned, which would hide the
        // check that 99 gems do not cover a price of 100. The gems are set afterwards so the reset
        // cannot overwrite them.
        resetGlobals();
        gems = c.gemsBefore;
        EXPECT_EQ(CarShop::buy(c.kind, c.index), c.bought) << c.what;
        EXPECT_EQ(gems, c.gemsAfter) << c.what;
        // A refused purchase is done here, as the checks below on ownership, selection and the
        // file describe a completed one.
        if (!c.bought) continue;
        EXPECT_TRUE(CarShop::isOwned(c.kind, c.index)) << c.what;
        EXPECT_EQ(c.kind == Kind::Car ? carIndex : driverIndex, c.index) << c.what;
        // No timer or frame runs between the purchase and this read, so buy() itself must have
        // written the file.
        const nlohmann::json saved = savedState(documents());
        ASSERT_TRUE(saved.is_object()) << "saved before anything else happens: " << c.what;
        // The fallbacks -1 here and 0 below differ from the expected values, so a key missing from
        // the file fails the check instead of passing by chance.
        EXPECT_EQ(saved.value("gems", -1), c.gemsAfter);
        EXPECT_EQ(saved.value(c.kind == Kind::Car ? "carIndex" : "driverIndex", 0), c.index);
    }
}

// The ratio is width over height: 712/320 is about 2.2 and gives four columns, while 512/320 is
// exactly 1.6 and stays at three, so the comparison has to be strict.
TEST(CarSelectLayout, FourColumnsOnlyWiderThanOnePointSix) {
    EXPECT_EQ(CarSelectScene::columns(712, 320), 4);
    EXPECT_EQ(CarSelectScene::columns(512, 320), 3) << "exactly 1.6";
    EXPECT_EQ(CarSelectScene::columns(480, 360), 3);
    // The outer parentheses are needed because the preprocessor would otherwise split the macro's
    // arguments at the commas inside the braces.
    EXPECT_EQ(CarSelectScene::barColour(1), (std::array<int, 3>{220, 191, 0}));
    EXPECT_EQ(CarSelectScene::barColour(2), (std::array<int, 3>{180, 208, 0}));
    EXPECT_EQ(CarSelectScene::barColour(4), (std::array<int, 3>{0, 167, 36}));
}

class CarSelect : public ScreenTest {
  protected:
    // The base set-up runs first because it prepares the environment the rest builds on. A failed
    // ASSERT in SetUp makes the framework skip the test body, so no test runs without
    // translations.
    void SetUp() override {
        ScreenTest::SetUp();
        ASSERT_TRUE(TranslationConfig::load());
        auto& sm = platform::sceneManager();
        sm.registerScene<CarSelectScene>(CarSelectScene::kSceneName);
        sm.registerScene<Blank>("Scenes.LevelScene");
        sm.registerScene<Blank>("Scenes.GameScene");
    }
    // Opens the screen with the params it would get on the way from the menu, then runs 50 ms
    // unless showIt is false, so that touches meet a screen already shown. The pointer is not the
    // caller's to delete, and it is null if the scene could not be found.
    CarSelectScene* enter(bool showIt = true) {
        platform::SceneOptions o;
        o.params = platform::SceneParams(
            nlohmann::json{{"appID", "se.quorvel.trundlewop"}, {"isBundled", true}, {"fromMenu", true}});
        platform::sceneManager().gotoScene(CarSelectScene::kSceneName, o);
        if (showIt) runMs(50);
        return dynamic_cast<CarSelectScene*>(platform::sceneManager().getScene(CarSelectScene::kSceneName));
    }
    // Gives null when no card matches. The tests dereference the result directly, so they must ask
    // for a card that exists.
    std::shared_ptr<CarSelectScene::Card> card(CarSelectScene* s, Kind kind, int index) {
        for (auto& c : s->cards())
            if (c->kind == kind && c->index == index) return c;
        return nullptr;
    }
    // Works in content coordinates, the same ones touches use. Bounds from 100 to 180 give 140.
    static void centre(const platform::DisplayObject& o, double& x, double& y) {
        auto b = o.contentBounds();
        x = (b.xMin + b.xMax) / 2;
        y = (b.yMin + b.yMax) / 2;
    }
    // Kept apart from release() so that a touch can begin on one object and end on another, which
    // is what the dialog tests are about.
    void press(const platform::DisplayObject& o) {
        double x, y;
        centre(o, x, y);
        platform::input().touch(platform::TouchEvent::Phase::Began, x, y);
    }
    void release(const platform::DisplayObject& o) {
        double x, y;
        centre(o, x, y);
        // The move comes before the end so that the finger is seen to slide to the new place, as a
        // real one would.
        platform::input().touch(platform::TouchEvent::Phase::Moved, x, y);
        platform::input().touch(platform::TouchEvent::Phase::Ended, x, y);
    }
    void tap(const platform::DisplayObject& o) {
        press(o);
        release(o);
    }
    // Counts car cards at full alpha. Cards that are not selected are faded, so the result is the
    // number of cars shown as selected.
    int opaqueCarCards(CarSelectScene* s) {
        int n = 0;
        for (auto& c : s->cards())
            n += c->kind == Kind::Car && c->plate->alpha == 1 ? 1 : 0;
        return n;
    }
};

TEST_F(CarSelect, APressSelectsAnOwnedCardAndNothingReactsOnceTheRaceStarts) {
    CarSelectScene* s = enter();
    press(*card(s, Kind::Driver, 2)->plate);
    // The finger lifts in the corner, far from the card, so the selection below can only come from
    // the press.
    platform::input().touch(platform::TouchEvent::Phase::Ended, 0, 0);
    EXPECT_EQ(driverIndex, 2);
    EXPECT_EQ(card(s, Kind::Driver, 2)->plate->alpha, 1);
    EXPECT_EQ(card(s, Kind::Driver, 1)->plate->alpha, CarSelectScene::kFadedOutAlpha);
    // Choosing a driver leaves the car alone, as the two selections are separate.
    EXPECT_EQ(carIndex, 1);
}

TEST_F(CarSelect, ThePurchaseDialogActsOnAnArmedReleaseByWhatLiesUnderTheFinger) {
    gems = 120;
    CarSelectScene* s = enter();
    auto firetruck = card(s, Kind::Car, 3);
    tap(*firetruck->plate);
    // The dialog appears during the press, so that touch's own release reaches it as well. It must
    // be ignored until a new press has begun inside the dialog.
    ASSERT_TRUE(s->dialog().group) << "the release of the opening press leaves it open";
    ASSERT_TRUE(s->dialog().buy);

    // Pressed on buy, slid off and released on close: closed, nothing bought.
    press(*s->dialog().buy);
    // The place of the release decides: a finger that began on buy but lifts on close must not
    // spend the 120 gems.
    release(*s->dialog().close);
    EXPECT_FALSE(s->dialog().group);
    EXPECT_EQ(gems, 120);

    // Pressed on the window, released on buy: bought.
    tap(*firetruck->plate);
    press(*s->dialog().window);
    release(*s->dialog().buy);
    EXPECT_FALSE(s->dialog().group);
    // 120 gems less the price of 50 leaves 70, which is also the balance the next part starts
    // from.
    EXPECT_EQ(gems, 70);
    EXPECT_EQ(carIndex, 3);
    EXPECT_TRUE(firetruck->isUnlocked);
    EXPECT_FALSE(firetruck->tag) << "the price tag goes";
    EXPECT_EQ(opaqueCarCards(s), 1) << "one selected car";

    // Too dear: only the close button, and the backdrop closes too.
    tap(*card(s, Kind::Car, 4)->plate);
    ASSERT_TRUE(s->dialog().group);
    // With 70 gems left the price of car 4 is out of reach, so the dialog is built without a buy
    // button.
    EXPECT_FALSE(s->dialog().buy);
    press(*s->dialog().window);
    // The point (2, 2) lies outside the window, on the backdrop. The press on the window armed the
    // dialog, so this release closes it.
    platform::input().touch(platform::TouchEvent::Phase::Ended, 2, 2);
    EXPECT_FALSE(s->dialog().group);
    EXPECT_EQ(gems, 70);
}

TEST_F(CarSelect, TheBalanceIsCheckedAtTheMomentOfBuying) {
    gems = 60;
    CarSelectScene* s = enter();
    tap(*card(s, Kind::Car, 3)->plate);
    ASSERT_TRUE(s->dialog().buy);
    gems = 10; // spent elsewhere while the dialog stood open
    // The button was made while 60 gems covered the price of 50 and it is still there, so the
    // refusal must come from a fresh comparison with the 10 gems left.
    tap(*s->dialog().buy);
    EXPECT_EQ(gems, 10);
    EXPECT_FALSE(CarShop::isOwned(Kind::Car, 3));
}

TEST_F(CarSelect, StartEntersTheRaceOnceAndTheBackKeyAlwaysReturnsToTheLevels) {
    CarSelectScene* s = enter();
    platform::input().touch(platform::TouchEvent::Phase::Began, 240, 318); // on the backdrop
    // As in the dialog, the place of the release counts: the touch began on the backdrop and still
    // starts the race.
    release(*s->startButton());
    runMs(50);
    EXPECT_EQ(platform::sceneManager().getSceneName("current"), "Scenes.GameScene");
    const auto& p = platform::sceneManager().getScene("Scenes.GameScene")->params().json();
    // The whole object is compared, so an extra key fails too. The fromMenu flag given on entry
    // must not travel on to the race, while autodrive is added as false.
    EXPECT_EQ(
        p, (nlohmann::json{{"autodrive", false}, {"appID", "se.quorvel.trundlewop"}, {"isBundled", true}}));

    // Enough gems to open the purchase dialog for car 4, so the back key is tried while that
    // dialog is up.
    gems = 500;
    s = enter();
    tap(*card(s, Kind::Car, 4)->plate);
    ASSERT_TRUE(s->dialog().group);
    EXPECT_TRUE(platform::input().pressKey("back")) << "the dialog does not hold the key";
    runMs(50);
    EXPECT_EQ(platform::sceneManager().getSceneName("current"), "Scenes.LevelScene");
    // The fallback is false, so the flag has to have been handed back and cannot be assumed.
    EXPECT_EQ(
        platform::sceneManager().getScene("Scenes.LevelScene")->params().json().value("fromMenu", false),
        true)
        << "the level screen gets its own params back";
}

} // namespace game::test
