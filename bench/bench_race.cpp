// A whole headless race of level 1 with autodrive, in this process, from entering the race scene to
// the results screen: every frame's input, timers, transitions, race work and physics step. Beside
// it, the same race's physics world, built by the same set-up, stepped bare for the same number of
// frames with the player's car driving right. Prints the simulated frames per second, the peak
// resident memory and `ratio race_frame <ours/bare>`.
#include "Classes/Globals.hpp"
#include "Classes/Manager.hpp"
#include "Classes/car.hpp"
#include "Configs/CarConfig.hpp"
#include "Scenes/GameScene.hpp"
#include "Widgets/toastMessagingService.hpp"
#include "platform/anim/Timer.hpp"
#include "platform/anim/Transition.hpp"
#include "platform/core/App.hpp"
#include "platform/core/Clock.hpp"
#include "platform/core/EventQueue.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/Reset.hpp"
#include "platform/fs/Files.hpp"
#include "platform/input/Input.hpp"
#include "platform/particles/Particles.hpp"
#include "platform/scene/SceneManager.hpp"

#include "RatioReporter.hpp"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <sys/resource.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kMaxFrames = 60 * 120;

std::shared_ptr<platform::Group>& root() {
    static auto r = std::make_shared<platform::Group>();
    return r;
}

// A fresh process as far as the race can tell: platform services, shared globals, the race module.
void prepare() {
    platform::resetServices();
    game::resetGlobals();
    game::loadCarConfig();
    game::Manager::resetModule();
    game::resetCarModule();
    static const auto dir = std::filesystem::temp_directory_path() / "brummo_bench_race";
    std::filesystem::remove_all(dir);
    platform::fs::setDataDir(dir);
    game::LOGGER.setConsole([](std::string_view) {});
    platform::setLogSink([](platform::LogLevel, std::string_view, std::string_view) {});
    root() = std::make_shared<platform::Group>();
    platform::input().setRoot(root().get());
    platform::sceneManager().setRoot(root().get());
    game::toastMessagingService::setLayer({root().get(), 480, 320});
    game::levelId = 1;
    game::registerRaceScenes();
}

void enterRace() {
    platform::SceneOptions o;
    o.params = platform::SceneParams(
        nlohmann::json{{"appID", "se.quorvel.trundlewop"}, {"isBundled", true}, {"autodrive", true}});
    platform::sceneManager().gotoScene("Scenes.GameScene", o);
}

std::string scene() {
    return platform::sceneManager().getSceneName("current");
}

// Frames of the last whole race; the bare run steps as many.
int& raceFrames() {
    static int n = 0;
    return n;
}

void BM_RaceOurs(benchmark::State& state) {
    int frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        prepare();
        state.ResumeTiming();
        enterRace();
        frames = 0;
        while (scene() != "Scenes.LevelCompletedScene" && frames < kMaxFrames) {
            platform::app().step();
            ++frames;
        }
    }
    if (frames >= kMaxFrames) state.SkipWithError("the race did not reach the results screen");
    raceFrames() = frames;
    state.counters["frames"] = frames;
    state.counters["frames_per_s"] =
        benchmark::Counter(static_cast<double>(frames) * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_RaceBare(benchmark::State& state) {
    const int frames = raceFrames() > 0 ? raceFrames() : 2400;
    for (auto _ : state) {
        state.PauseTiming();
        prepare();
        enterRace();
        platform::app().step(); // the set-up builds the world, the map's bodies and the cars
        platform::physics::World* world = game::Manager::world();
        game::car* player = game::Manager::playerCar();
        if (!world || !player) {
            state.SkipWithError("the race could not be built");
            break;
        }
        const game::CarEntry& e = player->entry();
        player->frontJoint->setMaxMotorTorque(e.wheelTorque);
        player->rearJoint->setMaxMotorTorque(e.wheelTorque * 0.5);
        player->frontJoint->setMotorSpeed(e.carSpeed);
        player->rearJoint->setMotorSpeed(e.carSpeed);
        state.ResumeTiming();
        for (int i = 0; i < frames; ++i)
            world->step();
    }
    state.counters["frames"] = frames;
    state.counters["frames_per_s"] =
        benchmark::Counter(static_cast<double>(frames) * state.iterations(), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_RaceOurs)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);
BENCHMARK(BM_RaceBare)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("race frames %d\n", raceFrames());
    std::printf("race peak_rss_kb %ld\n", usage.ru_maxrss);
    const double ours = reporter.best["BM_RaceOurs"], bare = reporter.best["BM_RaceBare"];
    if (ours > 0 && bare > 0) std::printf("ratio race_frame %.3f\n", ours / bare);
    benchmark::Shutdown();
    return 0;
}
