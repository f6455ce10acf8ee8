// The level row and its tiles: which levels a child may open, where the tiles stand, how the row
// scrolls to the last level, and which touches open a level and which scroll the row.
#include "Widgets/PageView.hpp"

#include "Configs/CoreConfig.hpp"
#include "game/Classes/ScreenTestEnv.hpp"
#include "platform/display/Image.hpp"
#include "platform/ui/ScrollView.hpp"

namespace game::test {

namespace {
constexpr const char* kPack = "se.quorvel.trundlewop";

// Gives a level a best time, creating its record if there is none. A time of 0 stands for a level
// not yet finished.
void finished(int level, double time = 30000) {
    carLevelProgress[kPack][std::to_string(level)].time = time;
}
} // namespace

TEST_F(GameTest, LockRuleOpensALevelOnceTheOneBeforeHasABestTime) {
    struct Case {
        const char* what;
        // Run after the progress has been cleared, so each case starts from a fresh install and
        // adds only what it needs.
        std::function<void()> progress;
        int position;
        bool debug;
        bool locked;
    };
    // The first tile is open without any progress, and each later one needs a time on the level
    // before it. The other pack's name begins with this pack's name, so a comparison by prefix
    // would wrongly open tile 2.
    const Case cases[] = {
        {"fresh install, first tile", [] {}, 1, false, false},
        {"fresh install, second tile", [] {}, 2, false, true},
        {"level 1 finished opens tile 2", [] { finished(1); }, 2, false, false},
        {"level 1 finished leaves tile 3 locked", [] { finished(1); }, 3, false, true},
        {"a record without a time opens nothing", [] { finished(1, 0); }, 2, false, true},
        {"another pack's progress does not count",
         [] { carLevelProgress["se.quorvel.trundlewop2"]["1"].time = 5000; }, 2, false, true},
        {"a developer device opens every tile", [] {}, 8, true, false},
    };
    for (const Case& c : cases) {
        carLevelProgress.clear();
        c.progress();
        // The third argument is the level before the tile: for tile 2 it is level 1, and for the
        // first tile it is 0, which has no record.
        EXPECT_EQ(isLevelLocked(kPack, c.position, c.position - 1, c.debug), c.locked) << c.what;
    }
}

TEST_F(GameTest, EveryTileMakesSureOfItsLevelsRecordAndKeepsAnExistingOne) {
    carLevelProgress.clear();
    // No record exists for level 3 yet, so the call has to create one with the default driver and
    // car and no time.
    LevelProgress& made = ensureLevelRecord(kPack, 3);
    EXPECT_EQ(made.time, 0);
    EXPECT_EQ(made.driver, "cat");
    EXPECT_EQ(made.car, "firetruck");
    carLevelProgress[kPack]["4"].time = 1234;
    carLevelProgress[kPack]["4"].driver = "dino";
    carLevelProgress[kPack]["4"].car = "ufo";
    // The existing record must come back with its values, or showing the row would wipe a child's
    // best time.
    EXPECT_EQ(ensureLevelRecord(kPack, 4).time, 1234);
    EXPECT_EQ(ensureLevelRecord(kPack, 4).car, "ufo");
    // An empty driver marks a record that isn't filled in, as when it was created by merely being
    // looked up.
    carLevelProgress[kPack]["5"].driver = "";
    EXPECT_EQ(ensureLevelRecord(kPack, 5).driver, "cat") << "a record without a driver gets the defaults";
}

// With tiles 140 wide the stride is 160: 50, 210, 370 and so on. The promo tile follows the fourth
// tile at 690, and the next tile stands at 690 + 200 + 20 = 910.
TEST(RowLayout, TilesFollowEvery160AndThePromoTileTakesOneStride) {
    const RowLayout plain = PageView::layout(8, 140, std::nullopt);
    EXPECT_EQ(plain.tileX, (std::vector<double>{50, 210, 370, 530, 690, 850, 1010, 1170}));
    EXPECT_FALSE(plain.promoX);

    const RowLayout promo = PageView::layout(8, 140, 200);
    EXPECT_EQ(promo.promoX, 690);
    EXPECT_EQ(promo.tileX, (std::vector<double>{50, 210, 370, 530, 910, 1070, 1230, 1390}));

    // A single level: the promo tile stands where the first tile would, and the tile follows it clear.
    const RowLayout one = PageView::layout(1, 140, 200);
    EXPECT_EQ(one.promoX, 50);
    ASSERT_EQ(one.tileX.size(), 1u);
    EXPECT_GE(one.tileX[0], *one.promoX + 200 + PageView::kGap);
}

// The row is built by each test and not in SetUp, because tiles show the progress that exists when
// they are created.
class LevelRow : public ScreenTest {
  protected:
    void SetUp() override {
        ScreenTest::SetUp();
        screen = platform::newGroup(&platform::display().stage());
        carLevelProgress.clear();
    }
    void build(int n = 8) {
        PageView::Params p;
        p.parent = screen.get();
        p.appID = kPack;
        p.levels.clear();
        for (int i = 1; i <= n; ++i)
            p.levels.push_back({i, "random", false, "Scenes.CarSelectScene"});
        // Collects the level numbers in the order of the taps, so a test can check both which
        // tiles reported and that none did.
        p.callback = [this](MenuItem& t) { tapped.push_back(t.levelNumber()); };
        row.create(p);
    }
    // A touch at a tile's middle as the screen shows it now.
    void tap(const MenuItem& t, double dx = 0, double dy = 0) {
        // The position is worked out at each tap, because the row may have scrolled since the last
        // one.
        double cx, cy;
        t.picture()->localToContent(t.picture()->width() / 2, t.picture()->height() / 2, cx, cy);
        auto& in = platform::input();
        in.touch(platform::TouchEvent::Phase::Began, cx, cy);
        // A drag arrives in four equal moves, -15, -30, -45 and -60 for a dx of -60, as the row
        // has to see the finger travel. A plain tap sends no moves.
        for (int step = 1; (dx || dy) && step <= 4; ++step)
            in.touch(platform::TouchEvent::Phase::Moved, cx + dx * step / 4, cy + dy * step / 4);
        in.touch(platform::TouchEvent::Phase::Ended, cx + dx, cy + dy);
    }
    std::shared_ptr<platform::Group> screen;
    PageView row;
    std::vector<int> tapped;
};

TEST_F(LevelRow, ProgressShowsAsLocksMarkersAndBadges) {
    finished(1, 5230);
    // The taken gems are the first, fourth and fifth, so the count of three can't come from
    // looking at the leading ones only.
    carLevelProgress[kPack]["1"].gem = {true, false, false, true, true};
    build();
    const auto& t = row.tiles();
    ASSERT_EQ(t.size(), 8u);
    EXPECT_FALSE(t[0]->lockLevel());
    EXPECT_EQ(t[0]->litMarkers(), 3) << "three red gems taken, whichever they were";
    ASSERT_TRUE(t[0]->badge());
    EXPECT_FALSE(t[1]->lockLevel()) << "level 1 finished opens level 2";
    EXPECT_FALSE(t[1]->badge()) << "no best time, no badge";
    EXPECT_TRUE(t[2]->lockLevel());
    EXPECT_EQ(t[2]->parts().size(), 2u) << "a locked tile: its picture and the lock, no markers";
    EXPECT_DOUBLE_EQ(t[2]->picture()->alpha, MenuItem::kLockedAlpha);
    // Eight records, though only level 1 had one before: building a tile creates its record, for
    // locked levels too.
    EXPECT_EQ(carLevelProgress[kPack].size(), 8u) << "every level of the pack has a record now";
}

TEST_F(LevelRow, ScrollToLevelPutsTheTile20InAndKeepsTheLastThreeInView) {
    build();
    struct Case {
        int level;
        double x;
    };
    // The row moves to 20 minus the tile's x, so level 3 at 370 gives -350. Levels 6 and 8 both
    // stop at the sixth tile, at 850, which keeps the last three in view.
    for (const Case c : {Case{1, -30}, Case{3, 20 - 370}, Case{8, 20 - 850}, Case{6, 20 - 850}}) {
        row.setContentPosition(0, 0);
        levelId = c.level;
        row.scrollToLevel();
        EXPECT_DOUBLE_EQ(row.getContentPosition().first, c.x) << "level " << c.level;
    }
    // Starts away from 0, so a jump back to the beginning would be noticed as well.
    row.setContentPosition(-100, 0);
    levelId = 99;
    row.scrollToLevel();
    EXPECT_DOUBLE_EQ(row.getContentPosition().first, -100) << "no such tile: the position stays";
}

TEST_F(LevelRow, TapsOpenLevelsWhileDragsScrollTheRow) {
    finished(1);
    build();
    tap(*row.tiles()[0]);
    tap(*row.tiles()[2]);
    EXPECT_EQ(tapped, (std::vector<int>{1, 3})) << "locked tiles report their tap too";
    tapped.clear();
    // The movement is across the scrolling direction, so the row doesn't claim the touch and the
    // tile still gets its tap.
    tap(*row.tiles()[0], 0, 40);
    EXPECT_EQ(tapped, std::vector<int>{1}) << "a press that wanders 40 up is still a tap";
    tapped.clear();
    const double before = row.getContentPosition().first;
    tap(*row.tiles()[1], -60, 0);
    EXPECT_TRUE(tapped.empty()) << "a drag across opens nothing";
    EXPECT_LT(row.getContentPosition().first, before) << "and scrolls the row";
}

TEST_F(LevelRow, ThePreviewSlidesInAndTilesWaitForIt) {
    build();
    row.prepareForPreview();
    // The row starts a fifth of its width to the left and slides to 0 from there.
    EXPECT_NEAR(row.getContentPosition().first, -0.2 * row.contentWidth(), 1e-9);
    bool done = false;
    row.runPreview([&] { done = true; });
    tap(*row.tiles()[0]);
    EXPECT_TRUE(tapped.empty()) << "inert while the row slides";
    // Checked at 500 ms and again at 1050 ms: the slide must still be running at the first and
    // finished at the second.
    runMs(500);
    EXPECT_FALSE(done);
    runMs(550);
    EXPECT_TRUE(done);
    EXPECT_DOUBLE_EQ(row.getContentPosition().first, 0);
    // The same tap that was ignored during the slide must work once it has ended.
    tap(*row.tiles()[0]);
    EXPECT_EQ(tapped, std::vector<int>{1});
}

TEST_F(LevelRow, AMissingPictureShowsTheStandInAndIgnoresTaps) {
    PageView::Params p;
    p.parent = screen.get();
    p.appID = kPack;
    p.levels = {{1, "random", false, "Scenes.CarSelectScene"},
                {42, "random", false, "Scenes.CarSelectScene"}};
    p.callback = [this](MenuItem& t) { tapped.push_back(t.levelNumber()); };
    row.create(p);
    ASSERT_EQ(row.tiles().size(), 2u);
    EXPECT_TRUE(row.tiles()[1]->pictureMissing());
    EXPECT_TRUE(row.tiles()[1]->picture()->loaded()) << "the stand-in picture shows";
    finished(1);
    // Locked tiles report their taps too, so silence here comes from the missing picture and not
    // from a lock.
    tap(*row.tiles()[1]);
    EXPECT_TRUE(tapped.empty());
}

} // namespace game::test
