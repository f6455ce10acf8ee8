// The pack installer against the scripted network: what reaches the documents folder and the saved
// record for a complete archive, a cut-off transfer, error statuses and hostile or broken archives.
#include "Dynamic_Content/Classes/ContentHandler.hpp"

#include "Configs/TranslationConfig.hpp"
#include "Dynamic_Content/Classes/downloader.hpp"
#include "Widgets/toastMessagingService.hpp"
#include "game/Dynamic_Content/PackTestEnv.hpp"
#include "platform/core/EventQueue.hpp"
#include "platform/display/Text.hpp"
#include "platform/fs/Zip.hpp"
#include "platform/net/FakeNetwork.hpp"

#include <fstream>
#include <sstream>
#include <zip.h>

namespace game::test {

namespace fs = std::filesystem;
using nlohmann::json;
using Kind = contentHandler::Result::Kind;

namespace {

// The pack id names the folder below Resource as well as the archive in the address.
constexpr const char* kPack = "se.quorvel.trundlewop3";
constexpr const char* kUrl = "http://packs.test/dlc/se.quorvel.trundlewop3.zip";

// Lists files only, as sorted paths relative to `dir`, because directory iteration has no fixed
// order. A missing folder gives an empty list, so the failed cases can be compared in the same
// way.
std::vector<std::string> filesBelow(const fs::path& dir) {
    std::vector<std::string> out;
    if (!fs::exists(dir)) return out;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file()) out.push_back(fs::relative(e.path(), dir).generic_string());
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

// Waiting is counted in frames, not in real time. Each frame polls the network and then waits for
// the unpacking worker, so the outcome does not depend on thread speed.
class ContentHandlerTest : public PackTest {
  protected:
    /// Runs frames with the network until the download has ended.
    void settle() { settleFrames(10); }
};

TEST_F(ContentHandlerTest, OnlyAWholeCheckedArchiveBecomesAnInstalledPack) {
    // Besides the wanted files this holds a folder entry and a .tmp file, and neither may appear
    // in the installed list. The level count of 2 comes from the two pictures in Levels;
    // world1.json does not count.
    const std::string good = zipOf({{"Levels/", ""},
                                    {"Levels/1.png", "png"},
                                    {"Levels/2.png", "png"},
                                    {"Levels/world1.json", "{}"},
                                    {"Backgrounds/floor_levelscene.jpg", "jpg"},
                                    {"Sounds/old.tmp", "junk"},
                                    {"Sounds/music1.mp3", "mp3"}});
    struct Case {
        const char* name;
        platform::FakeReply reply;
        Kind kind;
        std::vector<std::string> installed;
        int levelCount;
    };
    using R = platform::FakeReply;
    // In sorted order, as filesBelow() returns it.
    const std::vector<std::string> pack = {"Backgrounds/floor_levelscene.jpg", "Levels/1.png", "Levels/2.png",
                                           "Levels/world1.json", "Sounds/music1.mp3"};
    const Case cases[] = {
        {"complete", R::ok(good), Kind::Installed, pack, 2},
        {"cut off", R::ok(good).cutMidBody(), Kind::DownloadFailed, {}, 0},
        {"not found", R::ok("<html>404</html>", 404), Kind::DownloadFailed, {}, 0},
        // An error page is never unpacked, even one that happens to be an archive.
        {"server error", R::ok(good, 500), Kind::DownloadFailed, {}, 0},
        {"no connection", R::failure("Couldn't connect to server"), Kind::DownloadFailed, {}, 0},
        {"entry climbing out",
         R::ok(zipOf({{"Levels/1.png", "png"}, {"../../evil.txt", "evil"}})),
         Kind::UnpackFailed,
         {},
         0},
        {"absolute entry",
         R::ok(zipOf({{"Levels/1.png", "png"}, {"/tmp/evil.txt", "evil"}})),
         Kind::UnpackFailed,
         {},
         0},
        {"not an archive", R::ok("<html>hello</html>"), Kind::UnpackFailed, {}, 0},
        {"no levels folder",
         R::ok(zipOf({{"Sounds/music1.mp3", "mp3"}})),
         Kind::Installed,
         {"Sounds/music1.mp3"},
         0},
    };
    const fs::path target = documents() / "Resource" / kPack;
    const fs::path work = dataDir / "tmp" / contentHandler::workFolderName(kPack);
    // SetUp runs once for the whole table, so each round clears the documents, the pack records
    // and the network script itself. Otherwise a pack installed by the first row would make the
    // later failures look like successes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(documents());
        downloadedAppIDs.clear();
        net->reset();
        net->respond("http://packs.test/", c.reply);
        // A stray file of an earlier attempt, and one of someone else's in the temporary folder.
        fs::create_directories(work);
        std::ofstream(work / "stale.png") << "old";
        std::ofstream(dataDir / "tmp" / "someone-elses.png") << "theirs";

        std::vector<contentHandler::Result> results;
        std::string percentAtEnd;
        contentHandler::downloadRemoteContent(kUrl, kPack, [&](const contentHandler::Result& r) {
            results.push_back(r);
            // The text is copied while the answer is being given, since the overlay is gone by the
            // time settle() returns.
            if (auto* p = downloader::percentage()) percentAtEnd = p->text();
        });
        EXPECT_TRUE(downloader::shown()) << "the overlay covers the screen during the download";
        settle();

        // The checks below read results[0], so the test has to stop here if no answer came.
        ASSERT_EQ(results.size(), 1u) << "one answer per download";
        EXPECT_EQ(results[0].kind, c.kind);
        EXPECT_FALSE(downloader::shown());
        // The list must match exactly. This also catches the stale file being carried into the
        // pack, the .tmp file being kept, or a rejected archive leaving its first, harmless entry
        // behind.
        EXPECT_EQ(filesBelow(target), c.installed);
        EXPECT_FALSE(fs::exists(work)) << "the download's own folder goes";
        EXPECT_TRUE(fs::exists(dataDir / "tmp" / "someone-elses.png")) << "nothing else is touched";
        EXPECT_TRUE(filesBelow(dataDir / "tmp").size() == 1u);
        // Two steps up from a folder directly below tmp is dataDir itself, which this scan covers.
        // The next two checks look one folder higher and at the absolute path.
        for (const auto& f : filesBelow(dataDir))
            EXPECT_EQ(f.find("evil"), std::string::npos) << f;
        EXPECT_FALSE(fs::exists(dataDir.parent_path() / "evil.txt"));
        EXPECT_FALSE(fs::exists("/tmp/evil.txt"));
        auto saved = platform::fs::readFile(documents() / "data.json");
        if (c.kind == Kind::Installed) {
            // The index starts at 1: the new pack is the only record, at downloadedAppIDs[0].
            EXPECT_EQ(results[0].index, 1);
            EXPECT_EQ(percentAtEnd, "100%");
            ASSERT_EQ(downloadedAppIDs.size(), 1u);
            EXPECT_EQ(downloadedAppIDs[0], (DownloadedPack{kPack, c.levelCount}));
            ASSERT_TRUE(saved);
            // The record must be on disk as well as in memory, with the same level count.
            EXPECT_EQ(json::parse(*saved)["downloadedAppIDs"],
                      json::parse(R"([{"id": ")" + std::string(kPack) + R"(", "levelCount": )" +
                                  std::to_string(c.levelCount) + "}]"));
        } else {
            EXPECT_TRUE(downloadedAppIDs.empty());
            EXPECT_FALSE(fs::exists(target));
        }
        // The installer shows a toast only when unpacking fails. For a failed download it just
        // answers, and telling the player is left to the caller.
        const bool toldUnzip = !toastMessagingService::runningToasts().empty();
        EXPECT_EQ(toldUnzip, c.kind == Kind::UnpackFailed) << "the installer tells of a broken archive";
        // Toasts of this round must not count in the next one. The layer is set again after the
        // reset, as in PackTest::SetUp.
        toastMessagingService::reset();
        toastMessagingService::setLayer({layer.get(), 480, 320});
    }
}

TEST_F(ContentHandlerTest, ClosingTheOverlayCancelsWithoutAnAnswer) {
    // A reply that never finishes keeps the download running until the overlay is closed.
    net->respond("http://packs.test/", platform::FakeReply::hang());
    int answers = 0;
    contentHandler::downloadRemoteContent(kUrl, kPack, [&](const contentHandler::Result&) { ++answers; });
    settle();
    ASSERT_TRUE(downloader::shown());
    downloader::pressClose();
    // More frames after closing give a late answer the chance to show up, so the zero below means
    // that none comes. The transfer has to be gone from the network too, not just from the screen.
    settle();
    EXPECT_FALSE(downloader::shown());
    EXPECT_FALSE(contentHandler::downloading());
    EXPECT_EQ(answers, 0);
    EXPECT_EQ(net->activeCount(), 0u);
    EXPECT_FALSE(fs::exists(documents() / "Resource" / kPack));
}

TEST_F(ContentHandlerTest, ProgressShowsWholePercentsCutDown) {
    downloader::show({});
    // 0.29 * 100 is 28.999999999999996 in floating point, so plain truncation would show 28%. The
    // text has to allow for that and still cut 99.9 down to 99, so that 100% appears only at the
    // end.
    const std::pair<double, const char*> cases[] = {{0, "0%"}, {0.29, "29%"}, {0.999, "99%"}, {1, "100%"}};
    for (const auto& [fraction, text] : cases) {
        downloader::updateProgress(fraction);
        EXPECT_EQ(downloader::percentage()->text(), text);
        // The bar is 150 wide when full and never narrower than 1: a fraction of 0 gives 1, and
        // 0.29 gives 43.5.
        EXPECT_DOUBLE_EQ(downloader::fillWidth(), std::max(1.0, 150 * fraction));
    }
    downloader::hide();
    // Hiding an overlay that is already hidden must do no harm.
    downloader::hide();
    EXPECT_FALSE(downloader::shown());
}

} // namespace game::test
