// Loading level 1 as the race does (read, decode, build every layer's display objects and bodies,
// then the map objects' modules) beside a plain JSON parse of the same file. Prints
// `ratio level_load <ours/parse>`.
#include "Classes/Globals.hpp"
#include "Classes/Race/PlankMapRace.hpp"
#include "Classes/com/fernhollow/plankmap.hpp"
#include "Classes/finish.hpp"
#include "platform/fs/Files.hpp"
#include "platform/physics/World.hpp"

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

void BM_LevelLoadOurs(benchmark::State& state) {
    const auto file = levelFile();
    std::size_t objects = 0;
    for (auto _ : state) {
        platform::physics::World world(0, 30);
        plankmap::LevelMap level = plankmap::loadMapFile(file, "Resource", kPack, 1, &world);
        level.map->extend({"coin", "obstacles", "finish", "mockup", "ground", "terrain"});
        objects = world.bodyCount();
        benchmark::DoNotOptimize(level.map.get());
        state.PauseTiming();
        game::finish::clearObjects();
        level = {};
        state.ResumeTiming();
    }
    if (objects == 0) state.SkipWithError("the level built no bodies");
    state.counters["bodies"] = static_cast<double>(objects);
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
BENCHMARK(BM_LevelLoadParse)->Unit(benchmark::kMillisecond)->Repetitions(3);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    game::LOGGER.setConsole([](std::string_view) {});
    game::race::installPlankMap(); // the "finish" module, as the race has it
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ours = reporter.best["BM_LevelLoadOurs"], parse = reporter.best["BM_LevelLoadParse"];
    if (ours > 0 && parse > 0) std::printf("ratio level_load %.3f\n", ours / parse);
    benchmark::Shutdown();
    return 0;
}
