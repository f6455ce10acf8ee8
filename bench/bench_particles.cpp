// Particles updated per millisecond for a race's load (8 emitters at 15 a second plus a burst of 200),
// beside a bare loop that integrates the same number of plain structs.
#include "platform/particles/Particles.hpp"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace platform;
using namespace platform::particles;

namespace {

// Measures what one particle costs to update in the particle library, beside a loop over plain
// structs. RaceLoad starts eight emitters, each with its own type made by dust(), and its sprite
// factory hands out empty display objects; the bare side steps a fixed array. Both add up the
// particles present before every update, so the comparison holds per particle although the
// library's number varies. The benchmarks report rates, and timePerParticle times both sides again
// for the ratio.
TypeProps dust() {
    TypeProps p;
    p.lifeMs = 500;
    p.speed = 150;
    p.speedVariation = 20;
    p.directionSpread = 45;
    p.emissionLine = 10;
    p.weight = 0.1;
    p.fadeDelayMs = 1;
    p.fadePerSecond = 1;
    p.scaleStart = 0.4;
    p.scaleGrowth = 3;
    p.scaleMax = 1.5;
    p.faceDirection = true;
    return p;
}

struct RaceLoad {
    Library lib;
    std::vector<std::shared_ptr<Group>> groups;
    RaceLoad() {
        // The factory ignores the sprite's name and loads no picture, but creating the object and
        // inserting it into the group stay part of the measured work.
        setSpriteOps({[](Group& parent, const std::string&) {
                          auto o = std::make_shared<DisplayObject>();
                          parent.insert(o);
                          return o;
                      },
                      nullptr});
        for (int i = 0; i < 8; ++i) {
            std::string n = std::to_string(i);
            lib.createType("T" + n, dust());
            auto& e = lib.createEmitter("E" + n, {280, true});
            groups.push_back(std::make_shared<Group>());
            e.setGroup(groups.back());
            e.attach("T" + n, 15, 10000);
            e.start();
        }
    }
};

double frameMs = 1000.0 / 60;

void BM_LibraryUpdate(benchmark::State& state) {
    RaceLoad load;
    load.lib.burst("E0", "T0", 200);
    std::size_t updated = 0;
    for (auto _ : state) {
        // Counted before the update, so a particle that expires during it still counts as work
        // done.
        updated += load.lib.count();
        load.lib.update(frameMs);
        if (load.lib.count() < 50) load.lib.burst("E0", "T0", 200);
    }
    // kIsRate divides by seconds, so the total is first cut by 1000 to give particles per
    // millisecond.
    state.counters["particles_per_ms"] =
        benchmark::Counter(double(updated) / 1000.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LibraryUpdate);

struct Bare {
    double x, y, vx, vy, age, scale, alpha, rotation;
};

void bareStep(std::vector<Bare>& ps) {
    double dt = frameMs / 1000;
    for (auto& p : ps) {
        p.age += frameMs;
        p.vy += 90 * dt;
        p.x += p.vx * dt;
        p.y += p.vy * dt;
        // 0.003 a millisecond is 3 a second, dust()'s scaleGrowth: from 0.4 the cap of 1.5 is
        // reached after about 367 ms.
        p.scale = std::min(p.scale + 0.003 * frameMs, 1.5);
        p.alpha = std::max(0.0, p.alpha - 0.001 * frameMs);
        // Zero points up and angles grow clockwise, as y runs down: a velocity of (100, -100)
        // gives a quarter of pi.
        p.rotation = std::atan2(p.vx, -p.vy);
    }
}

void BM_BareUpdate(benchmark::State& state) {
    // 260 is the burst of 200 plus what the emitters keep alive: 8 x 15 a second x 0.5 s of life =
    // 60.
    std::vector<Bare> ps(260, Bare{0, 0, 100, -100, 0, 0.4, 1, 0});
    std::size_t updated = 0;
    for (auto _ : state) {
        updated += ps.size();
        bareStep(ps);
        benchmark::DoNotOptimize(ps.data());
    }
    state.counters["particles_per_ms"] =
        benchmark::Counter(double(updated) / 1000.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BareUpdate);

double timePerParticle(int frames, bool ours) {
    using clk = std::chrono::steady_clock;
    std::size_t updated = 0;
    // The clock starts before either side is built, so setup is included and spread over all the
    // frames.
    auto t0 = clk::now();
    if (ours) {
        RaceLoad load;
        load.lib.burst("E0", "T0", 200);
        for (int i = 0; i < frames; ++i) {
            updated += load.lib.count();
            load.lib.update(frameMs);
            if (load.lib.count() < 50) load.lib.burst("E0", "T0", 200);
        }
    } else {
        std::vector<Bare> ps(260, Bare{0, 0, 100, -100, 0, 0.4, 1, 0});
        for (int i = 0; i < frames; ++i) {
            updated += ps.size();
            bareStep(ps);
            benchmark::DoNotOptimize(ps.data());
        }
    }
    return std::chrono::duration<double>(clk::now() - t0).count() / double(updated);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    double ours = timePerParticle(20000, true), bare = timePerParticle(20000, false);
    std::printf("ratio particles_update %.2f\n", ours / bare);
    return 0;
}
