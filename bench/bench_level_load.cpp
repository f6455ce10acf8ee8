// Loading level 1 as the race does (read, decode, build every layer's display objects and bodies,
// then the map objects' modules), with the pictures a 1138 x 640 phone uses (@2x), beside a plain JSON
// parse of the same file. Once as a pack's next race loads it (its pictures still decoded) and once
// cold (every picture decoded again). Prints `ratio level_load <ours/parse>` and
// `ratio level_load_cold <ours cold/parse>`.
#include "Classes/Globals.hpp"
#include "Classes/Race/PlankMapRace.hpp"
#include "Classes/com/fernhollow/plankmap.hpp"
#include "platform/display/Display.hpp"
#include "platform/display/Image.hpp"
#include "platform/fs/Files.hpp"
#include "platform/physics/World.hpp"

#include "PhoneDisplay.hpp"
#include "RatioReporter.hpp"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr const char* kPack = "se.quorvel.trundlewop";

std::filesystem::path levelFile() {
    return platform::fs::resourceDir() / "Resource" / kPack / "Levels" / "world1.json";
}

void loadLevel(benchmark::State& state, bool cold) {
    const auto file = levelFile();
    std::size_t objects = 0;
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            platform::forgetKeptPictures();
            platform::trimPictureCache();
            state.ResumeTiming();
        }
        platform::physics::World world(0, 30);
        plankmap::LevelMap level = plankmap::loadMapFile(file, "Resource", kPack, 1, &world);
        level.map->extend({"coin", "obstacles", "finish", "mockup", "ground", "terrain"});
        objects = world.bodyCount();
        benchmark::DoNotOptimize(level.map.get());
        state.PauseTiming();
        level = {};
        state.ResumeTiming();
    }
    if (objects == 0) state.SkipWithError("the level built no bodies");
    state.counters["bodies"] = static_cast<double>(objects);
}

void BM_LevelLoadOurs(benchmark::State& state) {
    loadLevel(state, false);
}

void BM_LevelLoadCold(benchmark::State& state) {
    loadLevel(state, true);
}

void BM_LevelLoadParse(benchmark::State& state) {
    const auto file = levelFile();
    for (auto _ : state) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        nlohmann::json level = nlohmann::json::parse(text.str(), nullptr, false);
        benchmark::DoNotOptimize(level.size());
    }
}

BENCHMARK(BM_LevelLoadOurs)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_LevelLoadCold)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_LevelLoadParse)->Unit(benchmark::kMillisecond)->Repetitions(3);

} // namespace

int main(int argc, char** argv) {
    initializeInterleaved(&argc, argv);
    game::LOGGER.setConsole([](std::string_view) {});
    game::race::installPlankMap(); // the "finish" module, as the race has it
    openPhoneDisplay();
    std::printf("level_load content_scale %.2f\n", platform::display().contentScale());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ours = reporter.best["BM_LevelLoadOurs"], parse = reporter.best["BM_LevelLoadParse"];
    const double cold = reporter.best["BM_LevelLoadCold"];
    std::printf("level_load ms %.3f cold_ms %.3f parse_ms %.3f\n", ours, cold, parse);
    if (ours > 0 && parse > 0) std::printf("ratio level_load %.3f\n", ours / parse);
    if (cold > 0 && parse > 0) std::printf("ratio level_load_cold %.3f\n", cold / parse);
    platform::display().shutdown();
    benchmark::Shutdown();
    return 0;
}
