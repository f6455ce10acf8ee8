// Level 1's track grafted until it holds 5,000, 20,000, 80,000 and 320,000 tiles (its decoration,
// ground and terrain objects copied a track's width further on, and once a row reaches the physics
// range, on a row further down), then loaded as the race loads it and raced for a while: each frame
// steps its physics world and draws it on the headless software renderer at 1138 x 640 with the camera
// at the start. The floor for each size is the smallest size scaled by the tile count: a load's cost per
// tile and a frame's cost should stay flat (a race over a longer track takes more frames, not dearer
// ones). Prints per size the load time (median of a few), the heap the level holds, the frame times'
// median and 95th percentile (thread CPU time); then `ratio level_scaling_load` (load cost per tile at
// the largest over the smallest), `ratio level_scaling_frame` (frame median at the largest over the
// smallest) and `ratio level_scaling`, the larger of the two. Exits non-zero when that is over 1.5.
#include "Classes/Globals.hpp"
#include "Classes/Race/PlankMapRace.hpp"
#include "Classes/com/fernhollow/plankmap.hpp"
#include "platform/core/Log.hpp"
#include "platform/display/Display.hpp"
#include "platform/fs/Files.hpp"
#include "platform/physics/Geometry.hpp"
#include "platform/physics/World.hpp"

#include "PhoneDisplay.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using nlohmann::json;

namespace {

constexpr const char* kPack = "se.quorvel.trundlewop";
constexpr int kFrames = 300;
constexpr int kLoads = 3;
constexpr double kLimit = 1.5;
// Copies stay this far inside the physics range, which the loader holds objects to.
constexpr double kRowSpan = platform::physics::kMaxCoordinate * 0.95;

double heapBytes() {
    const struct mallinfo2 m = mallinfo2();
    return static_cast<double>(m.uordblks + m.hblkhd);
}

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

// The level with its copied objects repeated a track's width apart until it has `tiles` tile objects,
// in rows a track's height apart that stay within the physics range.
json graft(const json& level, std::size_t tiles) {
    json out = level;
    const double width = level.value("width", 0.0) * level.value("tilewidth", 0.0);
    const double height = level.value("height", 0.0) * level.value("tileheight", 0.0);
    const int perRow = std::max(1, static_cast<int>(kRowSpan / std::max(width, 1.0)) - 1);
    std::size_t have = 0;
    for (const json& layer : level["layers"])
        for (const json& o : layer.value("objects", json::array()))
            have += o.contains("gid");
    int rows = 1;
    for (int copy = 1; have < tiles; ++copy) {
        const int row = copy / perRow, column = copy % perRow;
        rows = row + 1;
        for (std::size_t li = 0; li < level["layers"].size() && have < tiles; ++li) {
            const json& layer = level["layers"][li];
            for (const json& o : layer.value("objects", json::array())) {
                if (!copied(o)) continue;
                if (o.contains("gid") && have >= tiles) continue;
                json c = o;
                c["x"] = o.value("x", 0.0) + column * width;
                c["y"] = o.value("y", 0.0) + row * (height + 256);
                c.erase("id");
                out["layers"][li]["objects"].push_back(std::move(c));
                have += o.contains("gid");
            }
        }
    }
    const int columns = rows > 1 ? perRow : static_cast<int>(1 + tiles / std::max<std::size_t>(1, have));
    out["width"] = level.value("width", 0) * columns;
    if (rows > 1) {
        const double tileHeight = std::max(1.0, level.value("tileheight", 0.0));
        out["height"] = static_cast<int>(std::ceil(rows * (height + 256) / tileHeight));
    }
    return out;
}

struct Figures {
    std::size_t tiles = 0;
    double loadMs = 0, heapMb = 0, p50 = 0, p95 = 0;
};

// One load and race of the file; `frames` 0 loads only.
Figures race(const std::filesystem::path& file, std::size_t tiles, int frames) {
    Figures f;
    f.tiles = tiles;
    platform::physics::World world(0, 30);
    const double heap0 = heapBytes();
    const double t0 = threadMs();
    plankmap::LevelMap level = plankmap::loadMapFile(file, "Resource", kPack, 1, &world);
    level.map->extend({"coin", "obstacles", "finish", "mockup", "ground", "terrain"});
    f.loadMs = threadMs() - t0;
    f.heapMb = (heapBytes() - heap0) / (1024.0 * 1024.0);
    auto& stage = platform::display().stage();
    stage.insert(level.map);
    level.map->x = 0;
    level.map->y = -level.map->designedHeight + platform::display().contentHeight();
    std::vector<double> ms;
    for (int i = 0; i < frames; ++i) {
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
    std::vector<std::size_t> sizes = {5000, 20000, 80000, 320000};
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
        if (!warmed) race(file, tiles, kFrames), warmed = true; // the pictures decoded once, as a pack's races share them
        std::vector<double> loads;
        Figures f;
        for (int i = 0; i < kLoads; ++i) {
            f = race(file, tiles, i + 1 == kLoads ? kFrames : 0);
            loads.push_back(f.loadMs);
        }
        f.loadMs = percentile(loads, 0.5);
        all.push_back(f);
        std::printf("level_scaling tiles %zu load_ms %.1f load_us_per_tile %.2f heap_mb %.1f heap_bytes_per_tile %.0f "
                    "frame p50_ms %.3f p95_ms %.3f\n",
                    f.tiles, f.loadMs, 1000 * f.loadMs / f.tiles, f.heapMb, f.heapMb * 1024 * 1024 / f.tiles,
                    f.p50, f.p95);
        std::fflush(stdout);
    }
    std::filesystem::remove(file);
    platform::display().stage().removeAll();
    platform::display().shutdown();
    if (all.size() < 2) return 0;
    const Figures &small = all.front(), &large = all.back();
    const double load = (large.loadMs / large.tiles) / (small.loadMs / small.tiles);
    const double frame = large.p50 / small.p50;
    const double worst = std::max(load, frame);
    std::printf("ratio level_scaling_load %.3f\n", load);
    std::printf("ratio level_scaling_frame %.3f\n", frame);
    std::printf("ratio level_scaling %.3f\n", worst);
    if (worst > kLimit) {
        std::fprintf(stderr, "level_scaling: a level's cost grows faster than its size (%.3f > %.1f)\n", worst,
                     kLimit);
        return 1;
    }
    return 0;
}
