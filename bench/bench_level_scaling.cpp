// Level 1's track grafted end to end until it holds 5,000, 20,000, 80,000 and 320,000 tiles (its
// decoration, ground and terrain objects copied a track's width further on each time), then loaded as
// the race loads it and raced for a while: each frame steps its physics world and draws it on the
// headless software renderer at 1138 x 640 with the camera at the start. The floor for each size is the
// smallest size scaled by the tile count: cost per tile should stay flat. Prints per size the load time,
// the frame times' median and 95th percentile (thread CPU time), and `ratio level_scaling` (load cost per
// tile at the largest over the smallest) and `ratio level_scaling_frame` (frame median at the largest
// over the smallest).
#include "Classes/Globals.hpp"
#include "Classes/Race/PlankMapRace.hpp"
#include "Classes/com/fernhollow/plankmap.hpp"
#include "platform/core/Log.hpp"
#include "platform/display/Display.hpp"
#include "platform/fs/Files.hpp"
#include "platform/physics/World.hpp"

#include "PhoneDisplay.hpp"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using nlohmann::json;

namespace {

constexpr const char* kPack = "se.quorvel.trundlewop";
constexpr int kFrames = 120;

double threadMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(p * (v.size() - 1))];
}

// Objects copied along: decoration, ground tiles, terrain areas and their edges (not the start, the
// finish, gems or map objects, which a level has once).
bool copied(const json& o) {
    const std::string type = o.value("type", ""), name = o.value("name", "");
    if (name.find("Start") != std::string::npos || name.find("Flag") != std::string::npos) return false;
    return type.empty() || type == "ground" || type == "fillArea";
}

// The level with its copied objects repeated a track's width apart until it has `tiles` tile objects.
json graft(const json& level, std::size_t tiles) {
    json out = level;
    const double width = level.value("width", 0.0) * level.value("tilewidth", 0.0);
    std::size_t have = 0;
    for (const json& layer : level["layers"])
        for (const json& o : layer.value("objects", json::array()))
            have += o.contains("gid");
    for (int copy = 1; have < tiles; ++copy) {
        for (std::size_t li = 0; li < level["layers"].size() && have < tiles; ++li) {
            const json& layer = level["layers"][li];
            for (const json& o : layer.value("objects", json::array())) {
                if (!copied(o)) continue;
                if (o.contains("gid") && have >= tiles) continue;
                json c = o;
                c["x"] = o.value("x", 0.0) + copy * width;
                c.erase("id");
                out["layers"][li]["objects"].push_back(std::move(c));
                have += o.contains("gid");
            }
        }
    }
    out["width"] = level.value("width", 0) * static_cast<int>(1 + tiles / std::max<std::size_t>(1, have));
    return out;
}

struct Figures {
    std::size_t tiles = 0;
    double loadMs = 0, p50 = 0, p95 = 0;
};

Figures race(const std::filesystem::path& file, std::size_t tiles) {
    Figures f;
    f.tiles = tiles;
    platform::physics::World world(0, 30);
    const double t0 = threadMs();
    plankmap::LevelMap level = plankmap::loadMapFile(file, "Resource", kPack, 1, &world);
    level.map->extend({"coin", "obstacles", "finish", "mockup", "ground", "terrain"});
    f.loadMs = threadMs() - t0;
    auto& stage = platform::display().stage();
    stage.insert(level.map);
    level.map->x = 0;
    level.map->y = -level.map->designedHeight + platform::display().contentHeight();
    std::vector<double> ms;
    for (int i = 0; i < kFrames; ++i) {
        const double s = threadMs();
        world.step();
        platform::display().render();
        ms.push_back(threadMs() - s);
    }
    f.p50 = percentile(ms, 0.5);
    f.p95 = percentile(ms, 0.95);
    level.map->removeSelf();
    return f;
}

} // namespace

int main(int argc, char** argv) {
    // The level loader refuses tracks of more than 50,000 objects (about 40,000 tiles), so the sizes stay
    // below that.
    std::vector<std::size_t> sizes = {2500, 5000, 10000, 20000};
    if (argc > 1) sizes.clear(); // sizes to try instead, for profiling one
    for (int i = 1; i < argc; ++i)
        sizes.push_back(static_cast<std::size_t>(std::stoul(argv[i])));
    game::LOGGER.setConsole([](std::string_view) {});
    platform::setLogSink([](platform::LogLevel, std::string_view, std::string_view) {});
    game::race::installPlankMap();
    openPhoneDisplay();

    // The grafted file stands beside the level so that its pictures are found as the level's are.
    const auto levels = platform::fs::resourceDir() / "Resource" / kPack / "Levels";
    std::ifstream in(levels / "world1.json", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const json level = json::parse(text.str(), nullptr, false);
    if (level.is_discarded() || !level.contains("layers")) {
        std::fprintf(stderr, "level 1 cannot be read\n");
        return 1;
    }
    const auto file = levels / ("bench-grafted-" + std::to_string(getpid()) + ".json");
    std::vector<Figures> all;
    bool warmed = false;
    for (std::size_t tiles : sizes) {
        std::ofstream(file, std::ios::binary) << graft(level, tiles).dump();
        if (!warmed) race(file, tiles), warmed = true; // the pictures decoded once, as a pack's races share them
        all.push_back(race(file, tiles));
        const Figures& f = all.back();
        std::printf("level_scaling tiles %zu load_ms %.1f load_us_per_tile %.2f frame p50_ms %.3f p95_ms %.3f\n",
                    f.tiles, f.loadMs, 1000 * f.loadMs / f.tiles, f.p50, f.p95);
        std::fflush(stdout);
    }
    std::filesystem::remove(file);
    if (all.size() < 2) return 0;
    const Figures &small = all.front(), &large = all.back();
    std::printf("ratio level_scaling %.3f\n", (large.loadMs / large.tiles) / (small.loadMs / small.tiles));
    std::printf("ratio level_scaling_frame %.3f\n", large.p50 / small.p50);
    platform::display().stage().removeAll();
    platform::display().shutdown();
    return 0;
}
