// The third pack as a child gets it: the main menu, a tap on the pack's tile, the confirmation answered,
// the archive downloaded from the web service under the progress overlay, the pack's level screen, and
// its level 1 raced to the podium. And the same taps when the service is gone, answers 500 or hands out
// an archive whose entries climb out of their folder: back on the menu with the failure told, nothing
// installed and nothing written outside the documents folder.
#include "server/ServiceFixture.hpp"

#include <array>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <sys/wait.h>
#include <thread>
#include <zip.h>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kPack = "se.quorvel.trundlewop3";

// On a 960 x 640 screen the content area is 480 x 320 and the grid has two columns: the third pack's
// tile stands at the left of the second row. Level screen: tile 1. Car choice: the girl, the
// ambulance, the start button. Race: the right pedal.
const std::string kThirdPack = "140 250", kTile1 = "100 160", kGirl = "120 90", kAmbulance = "360 90",
                  kStart = "240 22", kPedal = "440 280";

std::string tap(int frame, const std::string& at) {
    return std::to_string(frame) + " down " + at + "\n" + std::to_string(frame + 2) + " up " + at + "\n";
}

// The menu is up after the intro; the grid asks the child to wait for 15 s after it first appears. The
// headless clock does not wait for the network or the unpacking worker, so the runs leave the game
// many frames, which pass in well under a second together, for them.
// The frame by which the pack stands installed and its level screen is open.
constexpr int kLevel = 10000000;
std::string downloadScript() {
    return tap(1300, kThirdPack) + "1320 alert 1\n";
}

struct GameRun {
    std::string out;
    fs::path dir;
    std::string status() const {
        auto end = out.find_last_not_of('\n');
        auto start = out.rfind('\n', end);
        return out.substr(start == std::string::npos ? 0 : start + 1, end - start);
    }
    bool logged(const std::string& s) const { return out.find(s) != std::string::npos; }
    json saved() const {
        std::ifstream f(dir / "Documents" / "data.json");
        return json::parse(f, nullptr, false);
    }
};

GameRun play(const fs::path& root, const std::string& name, const std::string& server,
             const std::string& script, int frames) {
    GameRun r;
    r.dir = root / name;
    fs::create_directories(r.dir);
    const fs::path input = root / (name + ".txt");
    std::ofstream(input) << script;
    const std::string cmd = "SDL_VIDEODRIVER=dummy SDL_RENDER_DRIVER=software SDL_AUDIODRIVER=dummy " +
                            std::string(BRUMMO_GAME_BINARY) +
                            " --headless --simulator --screen 960x640 --server " + server + " --data-dir '" +
                            r.dir.string() + "' --frames " + std::to_string(frames) + " --input '" +
                            input.string() + "' 2>&1";
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        std::array<char, 65536> buf;
        while (std::size_t n = std::fread(buf.data(), 1, buf.size(), p))
            r.out.append(buf.data(), n);
        ::pclose(p);
    }
    return r;
}

// Every file the run left outside its documents folder, the caches' promo copy aside.
std::vector<std::string> strayFiles(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        if (!e.is_regular_file()) continue;
        auto rel = fs::relative(e.path(), dir).generic_string();
        if (rel.rfind("Documents/", 0) == 0 || rel.rfind("Caches/promoConfig.json", 0) == 0) continue;
        out.push_back(rel);
    }
    return out;
}

// A stand-in for the service that answers every pack archive the same way.
class ArchiveServer {
  public:
    ArchiveServer(int status, std::string body) {
        http_.Get(R"(/dlc/.*)", [status, body](const httplib::Request&, httplib::Response& res) {
            res.status = status;
            res.set_content(body, "application/zip");
        });
        port_ = http_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { http_.listen_after_bind(); });
        while (!http_.is_running())
            std::this_thread::yield();
    }
    ~ArchiveServer() {
        http_.stop();
        thread_.join();
    }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

  private:
    httplib::Server http_;
    int port_ = 0;
    std::thread thread_;
};

std::string hostileArchive(const fs::path& dir) {
    const fs::path path = dir / "hostile.zip";
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    const std::string png = "png", evil = "evil";
    zip_file_add(z, "Levels/1.png", zip_source_buffer(z, png.data(), png.size(), 0), 0);
    zip_file_add(z, "../../../evil.txt", zip_source_buffer(z, evil.data(), evil.size(), 0), 0);
    zip_close(z);
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class PackDownload : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/brummo-packs-XXXXXX";
        root = ::mkdtemp(pattern);
    }
    void TearDown() override { fs::remove_all(root); }
    void expectNothingInstalled(const GameRun& r) {
        EXPECT_TRUE(r.status().find("scene Scenes.MenuScene") != std::string::npos)
            << "back on the menu; last line: " << r.status() << "\n"
            << r.out.substr(0, 3000);
        EXPECT_TRUE(r.logged("Download failed: ") || r.logged("Failed to unzip pack"))
            << r.out.substr(0, 3000);
        EXPECT_TRUE(r.logged("Toast: ")) << "the child is told";
        json saved = r.saved();
        ASSERT_TRUE(saved.is_object());
        EXPECT_TRUE(saved["downloadedAppIDs"].empty()) << saved["downloadedAppIDs"];
        EXPECT_FALSE(fs::exists(r.dir / "Documents" / "Resource" / kPack));
        EXPECT_EQ(strayFiles(r.dir), std::vector<std::string>{});
        EXPECT_FALSE(fs::exists(root / "evil.txt"));
        EXPECT_FALSE(fs::exists(r.dir / "evil.txt"));
    }
    fs::path root;
};

} // namespace

TEST_F(PackDownload, TheThirdPackComesFromTheServiceAndItsFirstLevelIsRaced) {
    server::test::ServiceProcess service;
    std::string error;
    ASSERT_TRUE(service.start("sqlite:" + (root / "service.sqlite").string(), error)) << error;
    const std::string script = downloadScript() + tap(kLevel, kTile1) + tap(kLevel + 30, kGirl) +
                               tap(kLevel + 40, kAmbulance) + tap(kLevel + 60, kStart) +
                               std::to_string(kLevel + 170) + " down " + kPedal + "\n" +
                               std::to_string(kLevel + 6000) + " up " + kPedal + "\n";
    const GameRun r = play(root, "live", service.base(), script, kLevel + 6600);

    EXPECT_TRUE(r.logged("Downloading " + service.base() + "/dlc/" + kPack + ".zip"))
        << r.out.substr(0, 3000);
    EXPECT_TRUE(r.logged("Download progress 100%")) << "the overlay's bar reached its end";
    EXPECT_TRUE(r.logged("Found 8 levels"));
    EXPECT_TRUE(r.logged("ghostData/" + std::string(kPack) + "_lvl1_"))
        << "the race is the pack's own level 1, reached through its level screen";
    EXPECT_TRUE(r.logged("Map Index: 1")) << "its level 1 was raced; the run's end:\n"
                                          << r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0);
    EXPECT_TRUE(r.status().find("scene Scenes.LevelCompletedScene") != std::string::npos)
        << "the race ended on the podium; last line: " << r.status();

    const json saved = r.saved();
    ASSERT_TRUE(saved.is_object());
    EXPECT_EQ(saved["downloadedAppIDs"],
              json::parse(R"([{"id": "se.quorvel.trundlewop3", "levelCount": 8}])"));
    EXPECT_GT(saved["carLevelProgress"][kPack]["1"].value("time", 0.0), 0)
        << "the best time of the pack's level";
    EXPECT_TRUE(fs::is_regular_file(r.dir / "Documents" / "Resource" / kPack / "Levels" / "world1.json"));
    EXPECT_EQ(strayFiles(r.dir), std::vector<std::string>{}) << "the download's own folder is gone";
}

TEST_F(PackDownload, AServiceThatIsGoneLeavesThePackClosed) {
    server::test::ServiceProcess service;
    std::string error;
    ASSERT_TRUE(service.start("sqlite:" + (root / "service.sqlite").string(), error)) << error;
    const std::string base = service.base();
    service.stop();
    expectNothingInstalled(play(root, "gone", base, downloadScript(), kLevel));
}

TEST_F(PackDownload, AnErrorStatusIsAFailedDownload) {
    ArchiveServer server(500, "Internal Server Error");
    expectNothingInstalled(play(root, "error", server.base(), downloadScript(), kLevel));
}

TEST_F(PackDownload, AnArchiveClimbingOutOfItsFolderIsRefusedWhole) {
    ArchiveServer server(200, hostileArchive(root));
    const GameRun r = play(root, "hostile", server.base(), downloadScript(), kLevel);
    EXPECT_TRUE(r.logged("Failed to unzip pack")) << r.out.substr(0, 3000);
    expectNothingInstalled(r);
}
