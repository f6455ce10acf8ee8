// The pack grid: its layout by entry count, the tiles' states and badges, and what a tap on a tile does
// (open the pack, confirm a closed bundled pack, download a remote one).
#include "Dynamic_Content/Classes/DlcView.hpp"

#include "Configs/TranslationConfig.hpp"
#include "Dynamic_Content/Classes/ContentHandler.hpp"
#include "Promo/PromoConfig.hpp"
#include "Widgets/toastMessagingService.hpp"
#include "game/Dynamic_Content/PackTestEnv.hpp"
#include "platform/core/EventQueue.hpp"
#include "platform/display/Text.hpp"
#include "platform/fs/Zip.hpp"
#include "platform/net/FakeNetwork.hpp"
#include "platform/ui/Alert.hpp"
#include "platform/ui/ScrollView.hpp"

#include <fstream>
#include <zip.h>

namespace game::test {

using nlohmann::json;

// Checks the grid arithmetic alone, without building any tiles. Seven entries on 569 x 320 make
// four columns of 115, set 125 apart. The seventh is the third tile of the second row, at 97 + 2 *
// 125 = 347.
TEST(PackGridLayout, CellsByEntryCountAndScreenShape) {
    struct Case {
        int n;
        double cw, ch;
        int columns;
        double width, firstX, firstY, lastX, lastY;
    };
    // 480 x 320 is 1.5 (narrow), 569 x 320 is wide, 496 x 320 exactly 1.55 (narrow).
    const Case cases[] = {
        {3, 569, 320, 2, 160, 184.5, 100, 184.5, 250}, {4, 480, 320, 2, 160, 140, 100, 340, 250},
        {4, 496, 320, 2, 160, 148, 100, 348, 250},     {4, 569, 320, 3, 140, 104.5, 100, 104.5, 250},
        {6, 569, 320, 3, 140, 104.5, 100, 424.5, 250}, {7, 569, 320, 4, 115, 97, 97.5, 347, 227.5},
        {5, 480, 320, 3, 130, 90, 105, 240, 245},      {6, 480, 320, 3, 130, 90, 75, 390, 215},
        {7, 480, 320, 3, 100, 100, 75, 100, 275},
    };
    for (const auto& c : cases) {
        auto l = DlcView::layoutFor(c.n, c.cw, c.ch);
        SCOPED_TRACE(std::to_string(c.n) + " entries on " + std::to_string(int(c.cw)));
        EXPECT_EQ(l.columns, c.columns);
        EXPECT_EQ(l.width, c.width);
        // Entries are numbered from 1, so `c.n` is the last one. Its place shows the column step
        // and the row step together.
        auto first = DlcView::cellAt(l, 1, c.n, c.cw, c.ch);
        auto last = DlcView::cellAt(l, c.n, c.n, c.cw, c.ch);
        EXPECT_DOUBLE_EQ(first.x, c.firstX);
        EXPECT_DOUBLE_EQ(first.y, c.firstY);
        EXPECT_DOUBLE_EQ(last.x, c.lastX);
        EXPECT_DOUBLE_EQ(last.y, c.lastY);
    }
}

// Puts the pack grid on the test stage, with a recording scene in place of the level scene and
// alerts that are answered from code. Tests call tapPack() directly, answer the alert, let frames
// pass and then look at the pack records, the requests and the scenes that were opened.
class DlcViewTest : public PackTest {
  protected:
    void SetUp() override {
        PackTest::SetUp();
        platform::alerts().reset();
        auto& sm = platform::sceneManager();
        sm.registerScene<Recorder>("Scenes.LevelScene");
        dlcUrlBase = "http://packs.test/dlc/";
        // The session starts now, so the 15 second wait before a pack may be opened is still
        // running until a test lets that time pass.
        sessionTimeStamp = static_cast<std::int64_t>(platform::clock().epochSeconds());
        DlcView::reset();
    }
    void TearDown() override {
        grid.reset();
        DlcView::reset();
        platform::alerts().reset();
        PackTest::TearDown();
    }
    // Keeps the parameters of each opening. Only the Did phase is recorded, so one scene change
    // counts once.
    struct Recorder : platform::Scene {
        void show(const platform::SceneEvent& e) override {
            if (e.phase == platform::SceneEvent::Phase::Did) opened().push_back(e.json());
        }
        // The list is static because the scene manager creates the scene itself. It therefore
        // outlives a test, and tests that count openings clear it first.
        static std::vector<json>& opened() {
            static std::vector<json> o;
            return o;
        }
    };
    // The grid shows progress and pack records as they are at this moment. Set them before the
    // call, and build again to see a later change.
    void build() {
        grid = DlcView::create();
        platform::display().stage().insert(grid);
    }
    // Searches depth first, from the whole grid if no group is given, and returns null if nothing
    // has the name. The pointer is not owning and is valid only while the object stays in its
    // group.
    platform::DisplayObject* find(const std::string& name, platform::Group* in = nullptr) {
        if (!in) in = grid.get();
        for (const auto& c : in->children()) {
            if (c->name == name) return c.get();
            if (auto g = std::dynamic_pointer_cast<platform::Group>(c))
                if (auto* f = find(name, g.get())) return f;
        }
        return nullptr;
    }
    // Null means either that the pack has no tile or that its tile lacks this part. Check
    // packPicture first where the difference matters.
    platform::DisplayObject* part(const std::string& pack, const std::string& name) {
        auto* tile = dynamic_cast<platform::Group*>(find("packTile:" + std::string(pack)));
        return tile ? find(name, tile) : nullptr;
    }
    // Expects exactly one open alert; in the pack question button 1 confirms and 2 declines. A
    // failed ASSERT leaves only this helper, and the test goes on.
    void answerAlert(int button) {
        ASSERT_EQ(platform::alerts().open().size(), 1u);
        platform::alerts().answer(button);
        settle();
    }
    // Hides the base version to add a default of 100 ms.
    void settle(double ms = 100) { PackTest::settle(ms); }
    std::shared_ptr<platform::Group> grid;
};

TEST_F(DlcViewTest, TilesShowWhichPacksAreOpenAndHowFarTheyAreDone) {
    // The bundled first pack: 3 of 40 red gems taken.
    carLevelProgress["se.quorvel.trundlewop"]["1"].gem = {true, true, false, false, false};
    // Eight levels with five gems each make 40. Two gems in level 1 and one here are 3 of 40, or
    // 7.5%, which the badge cuts down to 7%.
    carLevelProgress["se.quorvel.trundlewop"]["8"].gem = {true, false, false, false, false};
    // If these five were counted as well, the badge would show 8 of 40, or 20%.
    carLevelProgress["se.quorvel.trundlewop"]["9"].gem = {true, true, true, true, true}; // past the list
    build();
    EXPECT_EQ(carPackID.at("se.quorvel.trundlewop3"), 3);
    EXPECT_FALSE(part("se.quorvel.promoslot", "packPicture")) << "a disabled promo slot gets no tile";
    struct Case {
        const char* pack;
        bool arrow;
        double pictureAlpha;
        std::optional<std::string> badge;
    };
    // An open pack has a full picture, no arrow and a badge. The two closed ones are dimmed to
    // 0.6, with an arrow and no badge.
    const Case cases[] = {
        {"se.quorvel.trundlewop", false, 1, "7%"},
        {"se.quorvel.trundlewop2", true, 0.6, std::nullopt},
        {"se.quorvel.trundlewop3", true, 0.6, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pack);
        ASSERT_TRUE(part(c.pack, "packPicture"));
        EXPECT_EQ(part(c.pack, "packArrow")->isVisible, c.arrow);
        EXPECT_DOUBLE_EQ(part(c.pack, "packPicture")->alpha, c.pictureAlpha);
        auto* badge = dynamic_cast<platform::Group*>(part(c.pack, "packBadge"));
        ASSERT_EQ(badge != nullptr, c.badge.has_value());
        if (badge) {
            // The number is the last child of the badge group, in front of whatever was inserted
            // before it.
            EXPECT_EQ(dynamic_cast<platform::TextObject*>(badge->children().back().get())->text(), *c.badge);
        }
    }
    EXPECT_TRUE(DlcView::scrollView()->verticalLocked()) << "four entries do not scroll";

    // Badge numbers: cut down, capped, none without a level list.
    carLevelProgress.clear();
    // A known pack without any progress gives 0, which is not the same as having no badge.
    EXPECT_EQ(DlcView::completionPercent("se.quorvel.trundlewop"), 0);
    carLevelProgress["se.quorvel.trundlewop"]["1"].gem = {true, false, false, false, false};
    // 1 of 40 is 2.5%, cut down to 2.
    EXPECT_EQ(DlcView::completionPercent("se.quorvel.trundlewop"), 2);
    for (int l = 1; l <= 8; ++l)
        carLevelProgress["se.quorvel.trundlewop"][std::to_string(l)].gem.fill(true);
    EXPECT_EQ(DlcView::completionPercent("se.quorvel.trundlewop"), 100);
    carLevelProgress["se.quorvel.trundlewop3"]["1"].gem.fill(true);
    EXPECT_FALSE(DlcView::completionPercent("se.quorvel.trundlewop3"))
        << "a pack without settings has no badge";
}

TEST_F(DlcViewTest, ClosedBundledPackOpensAfterTheConfirmation) {
    // Openings recorded by earlier tests would upset the counts below.
    Recorder::opened().clear();
    build();
    DlcView::tapPack("se.quorvel.trundlewop2");
    answerAlert(2);
    EXPECT_TRUE(downloadedAppIDs.empty()) << "no leaves everything as it was";

    DlcView::tapPack("se.quorvel.trundlewop2");
    answerAlert(1);
    EXPECT_TRUE(downloadedAppIDs.empty()) << "within 15 s of the start only the wait hint comes";
    EXPECT_EQ(toastMessagingService::runningToasts().size(), 1u);

    // Moves the clock past the wait that began with sessionTimeStamp in SetUp.
    settle(15000);
    // Emptied first, so that the eight levels found later must come from opening the pack.
    levels.clear();
    DlcView::tapPack("se.quorvel.trundlewop2");
    answerAlert(1);
    // The scene change needs some frames before the recorder sees its Did phase.
    settle(300);
    ASSERT_EQ(downloadedAppIDs.size(), 1u);
    EXPECT_EQ(downloadedAppIDs[0], (DownloadedPack{"se.quorvel.trundlewop2", 8}));
    ASSERT_EQ(Recorder::opened().size(), 1u);
    // isBundled is true here. A pack opened straight after its download comes without the key, and
    // one opened from a later tap has it as false.
    EXPECT_EQ(Recorder::opened()[0],
              json({{"appID", "se.quorvel.trundlewop2"}, {"fromMenu", true}, {"isBundled", true}}));
    EXPECT_EQ(levels.size(), 8u);
    EXPECT_TRUE(net->requests().empty()) << "a bundled pack downloads nothing";
}

TEST_F(DlcViewTest, RemotePackIsDownloadedAndOpensOnItsOwnLevels) {
    Recorder::opened().clear();
    // An archive of three levels.
    net->respond("http://packs.test/dlc/se.quorvel.trundlewop3.zip",
                 platform::FakeReply::ok(zipOf({{"Levels/1.png", "png"},
                                                {"Levels/2.png", "png"},
                                                {"Levels/3.png", "png"},
                                                {"Levels/world1.json", "png"}})));
    // Eight blank levels stand for a pack opened before. Finding three at the end proves that the
    // list was replaced, not added to.
    levels = std::vector<LevelEntry>(8);

    build();
    // Longer than the 15 second wait, so the confirmation starts the download instead of showing
    // the hint.
    settle(16000);
    DlcView::tapPack("se.quorvel.trundlewop3");
    answerAlert(1);
    settle(500);
    ASSERT_EQ(net->requests().size(), 1u);
    EXPECT_EQ(net->requests()[0].url, "http://packs.test/dlc/se.quorvel.trundlewop3.zip");
    ASSERT_EQ(downloadedAppIDs.size(), 1u);
    // Three pictures make three levels; world1.json in the same folder is not counted.
    EXPECT_EQ(downloadedAppIDs[0], (DownloadedPack{"se.quorvel.trundlewop3", 3}));
    EXPECT_EQ(DlcPacksLoaded, 1);
    ASSERT_EQ(Recorder::opened().size(), 1u);
    EXPECT_EQ(Recorder::opened()[0], json({{"appID", "se.quorvel.trundlewop3"}, {"fromMenu", true}}));
    ASSERT_EQ(levels.size(), 3u) << "the pack's own level list, not the one before";
    EXPECT_EQ(levels[2].id, 3);
    EXPECT_EQ(levels[2].levelSelectedScene, "Scenes.CarSelectScene");

    // The next grid shows it open, and a tap opens it without a download.
    build();
    // The record written by the download is enough to open the tile. The badge stays away even so,
    // because this pack has no settings to count gems against.
    EXPECT_FALSE(part("se.quorvel.trundlewop3", "packArrow")->isVisible);
    EXPECT_FALSE(part("se.quorvel.trundlewop3", "packBadge"));
    DlcView::tapPack("se.quorvel.trundlewop3");
    settle(300);
    // Still the one request from before: the second opening used the installed files.
    EXPECT_EQ(net->requests().size(), 1u);
    ASSERT_EQ(Recorder::opened().size(), 2u);
    EXPECT_EQ(Recorder::opened()[1]["isBundled"], false);
}

TEST_F(DlcViewTest, FailedDownloadTellsTheChildAndLeavesThePackClosed) {
    net->respond("http://packs.test/", platform::FakeReply::ok("oops", 500));
    build();
    settle(16000);
    DlcView::tapPack("se.quorvel.trundlewop3");
    answerAlert(1);
    settle(300);
    EXPECT_TRUE(downloadedAppIDs.empty());
    // This toast comes from the grid's side, as the installer shows one only for an archive it
    // cannot unpack.
    ASSERT_EQ(toastMessagingService::runningToasts().size(), 1u);
    EXPECT_TRUE(logged("Download failed: http://packs.test/dlc/se.quorvel.trundlewop3.zip"));
    // An empty name means that no scene was opened after the failure.
    EXPECT_EQ(platform::sceneManager().getSceneName("current"), "");
}

TEST_F(DlcViewTest, SecondPackRacedBeforeGetsItsRecord) {
    // A race time without a pack record. Building the grid is enough to add the record with its
    // eight levels, with no tap or question, and the tile shows as open at once.
    carLevelProgress["se.quorvel.trundlewop2"]["1"].time = 30000;
    build();
    ASSERT_EQ(downloadedAppIDs.size(), 1u);
    EXPECT_EQ(downloadedAppIDs[0], (DownloadedPack{"se.quorvel.trundlewop2", 8}));
    EXPECT_FALSE(part("se.quorvel.trundlewop2", "packArrow")->isVisible);
    // The added record is also saved to disk, so it is still there after a restart.
    auto saved = json::parse(*platform::fs::readFile(documents() / "data.json"));
    EXPECT_EQ(saved["downloadedAppIDs"].size(), 1u);
}

} // namespace game::test
