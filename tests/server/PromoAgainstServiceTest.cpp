// Cross-promotion end to end: the headless game against a live `brummo-server` whose promo configuration
// names a picture the game does not ship. The first start fetches the configuration and downloads the
// picture into the caches folder; the next start shows it on the main menu's promo icon and on the level
// row's promo tile. With the service stopped a fresh install shows the packaged pictures.
#include "server/ServiceFixture.hpp"

#include <SDL.h>
#include <SDL_image.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr Uint32 kServedColour = 0xFF00FF; // a magenta no packaged picture has

// Pixels of exactly the served picture's colour in a screenshot.
int servedPixels(const fs::path& png) {
    SDL_Surface* loaded = IMG_Load(png.c_str());
    if (!loaded) return -1;
    SDL_Surface* s = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGB888, 0);
    SDL_FreeSurface(loaded);
    int n = 0;
    for (int y = 0; y < s->h; ++y) {
        const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < s->w; ++x)
            n += (row[x] & 0xFFFFFF) == kServedColour;
    }
    SDL_FreeSurface(s);
    return n;
}

class PromoAgainstService : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/brummo-promo-XXXXXX";
        dir = ::mkdtemp(pattern);
        // The service's content, with every app's icon replaced by a picture only the service has.
        fs::copy(BRUMMO_SERVER_CONTENT, dir / "content", fs::copy_options::recursive);
        const fs::path configPath = dir / "content" / "promo" / "promoconfig.json";
        json config = json::parse(std::ifstream(configPath));
        for (json& app : config["apps"])
            app["icon"] = "served_icon.png";
        std::ofstream(configPath) << config.dump();
        SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormat(0, 180, 180, 32, SDL_PIXELFORMAT_ARGB8888);
        SDL_FillRect(icon, nullptr, 0xFF000000u | kServedColour);
        IMG_SavePNG(icon, (dir / "content" / "promo" / "images" / "1" / "icons" / "served_icon.png").c_str());
        SDL_FreeSurface(icon);
        std::string error;
        ASSERT_TRUE(service.start("sqlite:" + (dir / "service.sqlite").string(), error,
                                  "--content " + (dir / "content").string()))
            << error;
    }
    void TearDown() override {
        service.stop();
        fs::remove_all(dir);
    }
    int game(const fs::path& data, const std::string& args) {
        const std::string cmd = "SDL_VIDEODRIVER=dummy SDL_RENDER_DRIVER=software SDL_AUDIODRIVER=dummy " +
                                std::string(BRUMMO_GAME_BINARY) + " --headless --server " + service.base() +
                                " --data-dir " + data.string() + " " + args + " >/dev/null 2>>" +
                                (dir / "game.log").string();
        return std::system(cmd.c_str());
    }
    std::string gameLog() {
        std::ifstream f(dir / "game.log");
        return std::string(std::istreambuf_iterator<char>(f), {});
    }

    fs::path dir;
    server::test::ServiceProcess service;
};

TEST_F(PromoAgainstService, ServedPicturesShowFromTheCacheAndPackagedOnesWithoutTheService) {
    const fs::path data = dir / "player";
    // A headless start ends after its frames however far its downloads have got: on a busy machine the
    // picture may still be on its way, and the next start fetches it again, as a player's would.
    for (int start = 0; start < 3 && !fs::exists(data / "Caches" / "served_icon.png"); ++start)
        ASSERT_EQ(game(data, "--frames 900"), 0) << gameLog();
    ASSERT_TRUE(fs::exists(data / "Caches" / "served_icon.png")) << gameLog() << service.log();

    // The next start: the menu's promo icon and the level row's promo tile come from the caches folder.
    ASSERT_EQ(game(data, "--frames 700 --screenshot " + (dir / "menu.png").string()), 0) << gameLog();
    EXPECT_GT(servedPixels(dir / "menu.png"), 100) << "the menu's promo icon shows the served picture";
    const std::string level = "--scene Scenes.LevelScene --params "
                              "'{\"appID\":\"se.quorvel.trundlewop\",\"isBundled\":true}' --input " +
                              (dir / "scroll.txt").string();
    // Drag the row to the slot after the fourth level, where the promo tile stands.
    std::ofstream(dir / "scroll.txt") << "100 down 400 160\n103 move 350 160\n106 move 300 160\n"
                                         "109 move 250 160\n140 up 250 160\n";
    ASSERT_EQ(game(data, level + " --frames 240 --screenshot " + (dir / "row.png").string()), 0) << gameLog();
    EXPECT_GT(servedPixels(dir / "row.png"), 100) << "the level row's promo tile shows the served picture";

    // Without the service a new install shows what it ships.
    service.stop();
    const fs::path fresh = dir / "fresh";
    ASSERT_EQ(game(fresh, "--frames 700 --screenshot " + (dir / "offline.png").string()), 0) << gameLog();
    EXPECT_EQ(servedPixels(dir / "offline.png"), 0);
    EXPECT_FALSE(fs::exists(fresh / "Caches" / "served_icon.png"));
}

} // namespace
