// A whole headless race of level 1 with autodrive, in this process, from entering the race scene to
// the results screen: every frame's input, timers, transitions, race work and physics step. Beside
// it, a bare Box2D world holding copies of the same bodies, fixtures and joints as the race's world
// after its set-up, with every car's wheels driven, stepped for the same number of frames. Prints the simulated frames per second, the peak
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
#include "platform/physics/Units.hpp"
#include "platform/physics/World.hpp"
#include "platform/scene/SceneManager.hpp"

#include "RatioReporter.hpp"

#include <benchmark/benchmark.h>
#include <box2d/box2d.h>
#include <nlohmann/json.hpp>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Upper bound of 7200 frames for one race. It ends the loop in BM_RaceOurs when the results scene
// never comes, and a race that runs up to it is reported as an error rather than as a measurement.
constexpr int kMaxFrames = 60 * 120;

// Holds the shared pointer that keeps the scene tree alive. The input, scene and toast services
// are handed its raw pointer, so the group must live here for as long as they use it, and
// prepare() can swap in a new one through the returned reference.
std::shared_ptr<platform::Group>& root() {
    static auto r = std::make_shared<platform::Group>();
    return r;
}

// A fresh process as far as the race can tell: platform services, shared globals, the race module.
void prepare() {
    // The resets come first because the later lines fill in what they clear: data directory, log
    // sinks, roots, level and scene registration.
    platform::resetServices();
    game::resetGlobals();
    game::loadCarConfig();
    game::Manager::resetModule();
    static const auto dir = std::filesystem::temp_directory_path() / "brummo_bench_race";
    // Deletes what an earlier race or an earlier run of the program saved, so that each race
    // starts from the same empty data directory.
    std::filesystem::remove_all(dir);
    platform::fs::setDataDir(dir);
    // Both log outputs are replaced by empty functions, which keeps console writes out of the
    // measured time and out of the printed results.
    game::LOGGER.setConsole([](std::string_view) {});
    platform::setLogSink([](platform::LogLevel, std::string_view, std::string_view) {});
    // Assigning drops this holder's reference to the previous race's group, so the three services
    // below have to be pointed at the new one before anything runs.
    root() = std::make_shared<platform::Group>();
    platform::input().setRoot(root().get());
    platform::sceneManager().setRoot(root().get());
    game::toastMessagingService::setLayer({root().get(), 480, 320});
    game::levelId = 1;
    game::registerRaceScenes();
}

// Only asks for the scene; the physics world and the player's car are there after the next app
// step, which is why BM_RaceBare steps once before it reads them.
void enterRace() {
    platform::SceneOptions o;
    o.params = platform::SceneParams(
        nlohmann::json{{"appID", "se.quorvel.trundlewop"}, {"isBundled", true}, {"autodrive", true}});
    platform::sceneManager().gotoScene("Scenes.GameScene", o);
}

std::string scene() {
    return platform::sceneManager().getSceneName("current");
}

// A step's cost in the thread's own CPU time, so other processes of a busy machine do not count.
double threadMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    // Seconds and nanoseconds both become milliseconds: 2 s and 500000 ns give 2000 + 0.5 =
    // 2000.5.
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Step times of the latest race. BM_RaceOurs clears them at the start of each iteration, and main
// reads the percentiles from what is left.
std::vector<double>& frameMs() {
    static std::vector<double> v;
    return v;
}

// Takes the values by copy, so sorting leaves the caller's order alone. The index is cut down, not
// interpolated: for 10 values and p = 0.5, 0.5 * 9 = 4.5 picks index 4. The empty case must return
// early, as size() - 1 would wrap round.
double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(p * (v.size() - 1))];
}

// Frames of the last whole race; the bare run steps as many.
int& raceFrames() {
    static int n = 0;
    return n;
}

void BM_RaceOurs(benchmark::State& state) {
    int frames = 0;
    for (auto _ : state) {
        // Clearing the directory and loading the configuration stay untimed; entering the scene is
        // part of the race and is timed.
        state.PauseTiming();
        prepare();
        state.ResumeTiming();
        enterRace();
        frames = 0;
        frameMs().clear();
        while (scene() != "Scenes.LevelCompletedScene" && frames < kMaxFrames) {
            const double t0 = threadMs();
            platform::app().step();
            frameMs().push_back(threadMs() - t0);
            ++frames;
        }
    }
    if (frames >= kMaxFrames) state.SkipWithError("the race did not reach the results screen");
    raceFrames() = frames;
    state.counters["frames"] = frames;
    // The rate counts every iteration as long as the last race, so three iterations of 2400 frames
    // count as 7200 frames over the measured time.
    state.counters["frames_per_s"] =
        benchmark::Counter(static_cast<double>(frames) * state.iterations(), benchmark::Counter::kIsRate);
}

// A bare Box2D world with copies of `src`'s bodies, fixtures and joints. Every wheel (a circle on a
// pivot) is driven like the player's driven wheel.
std::unique_ptr<b2World> copyWorld(const b2World& source, int& driven) {
    // Box2D's getters are not all const; nothing here changes the source.
    auto& src = const_cast<b2World&>(source);
    auto out = std::make_unique<b2World>(src.GetGravity());
    // Maps each source body to its copy, because a joint in the new world must join bodies of that
    // world.
    std::map<b2Body*, b2Body*> bodies;
    for (b2Body* b = src.GetBodyList(); b; b = b->GetNext()) {
        b2BodyDef d;
        d.type = b->GetType();
        d.position = b->GetPosition();
        d.angle = b->GetAngle();
        d.linearVelocity = b->GetLinearVelocity();
        d.angularVelocity = b->GetAngularVelocity();
        d.linearDamping = b->GetLinearDamping();
        d.angularDamping = b->GetAngularDamping();
        d.allowSleep = b->IsSleepingAllowed();
        d.awake = b->IsAwake();
        d.fixedRotation = b->IsFixedRotation();
        d.bullet = b->IsBullet();
        d.enabled = b->IsEnabled();
        d.gravityScale = b->GetGravityScale();
        b2Body* copy = out->CreateBody(&d);
        for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext()) {
            b2FixtureDef fd;
            // Box2D clones the shape when the fixture is created, so the copy does not depend on
            // the source's shape afterwards.
            fd.shape = f->GetShape();
            fd.friction = f->GetFriction();
            fd.restitution = f->GetRestitution();
            fd.density = f->GetDensity();
            fd.isSensor = f->IsSensor();
            fd.filter = f->GetFilterData();
            copy->CreateFixture(&fd);
        }
        // Creating a fixture recomputes the body's mass from its density. Setting the mass data
        // after all fixtures restores a mass that was set by hand in the source.
        b2MassData mass;
        b->GetMassData(&mass);
        copy->SetMassData(&mass);
        bodies[b] = copy;
    }
    // Finds the strongest motor that is enabled and turning, to use for all wheels. With torques
    // 50 and 80 the second wins and brings its own speed; on a tie the first one met stays.
    // Without such a motor the torque stays 0 and no wheel is driven.
    float driveSpeed = 0, driveTorque = 0;
    for (b2Joint* j = src.GetJointList(); j; j = j->GetNext())
        if (j->GetType() == e_revoluteJoint) {
            auto* r = static_cast<b2RevoluteJoint*>(j);
            if (r->IsMotorEnabled() && r->GetMotorSpeed() != 0 && r->GetMaxMotorTorque() > driveTorque) {
                driveSpeed = r->GetMotorSpeed();
                driveTorque = r->GetMaxMotorTorque();
            }
        }
    // Tells a wheel by its form: a dynamic body whose single fixture is a circle. It is asked
    // about the source's bodies, not the copies.
    auto isWheel = [](b2Body* b) {
        b2Fixture* f = b->GetFixtureList();
        return b->GetType() == b2_dynamicBody && f && !f->GetNext() && f->GetType() == b2Shape::e_circle;
    };
    for (b2Joint* j = src.GetJointList(); j; j = j->GetNext()) {
        b2Body* a = bodies[j->GetBodyA()];
        b2Body* b = bodies[j->GetBodyB()];
        if (j->GetType() == e_revoluteJoint) {
            auto* r = static_cast<b2RevoluteJoint*>(j);
            b2RevoluteJointDef d;
            d.bodyA = a;
            d.bodyB = b;
            d.collideConnected = j->GetCollideConnected();
            d.localAnchorA = r->GetLocalAnchorA();
            d.localAnchorB = r->GetLocalAnchorB();
            d.referenceAngle = r->GetReferenceAngle();
            d.enableLimit = r->IsLimitEnabled();
            d.lowerAngle = r->GetLowerLimit();
            d.upperAngle = r->GetUpperLimit();
            d.enableMotor = r->IsMotorEnabled();
            d.motorSpeed = r->GetMotorSpeed();
            d.maxMotorTorque = r->GetMaxMotorTorque();
            // Overrides the motor settings just copied, so wheels that stood idle at set-up turn
            // too. A joint counts once in `driven`, even with a wheel at both ends.
            if ((isWheel(j->GetBodyA()) || isWheel(j->GetBodyB())) && driveTorque > 0) {
                d.enableMotor = true;
                d.motorSpeed = driveSpeed;
                d.maxMotorTorque = driveTorque;
                ++driven;
            }
            out->CreateJoint(&d);
        } else if (j->GetType() == e_weldJoint) {
            auto* w = static_cast<b2WeldJoint*>(j);
            b2WeldJointDef d;
            d.bodyA = a;
            d.bodyB = b;
            d.collideConnected = j->GetCollideConnected();
            d.localAnchorA = w->GetLocalAnchorA();
            d.localAnchorB = w->GetLocalAnchorB();
            d.referenceAngle = w->GetReferenceAngle();
            d.stiffness = w->GetStiffness();
            d.damping = w->GetDamping();
            out->CreateJoint(&d);
        }
    }
    return out;
}

void BM_RaceBare(benchmark::State& state) {
    // Read once, before the timed loop. The 2400 stands in when no race has been run yet, for
    // instance when a filter selects this benchmark alone.
    const int frames = raceFrames() > 0 ? raceFrames() : 2400;
    int driven = 0, bodies = 0;
    for (auto _ : state) {
        // Building the race and copying its world stay untimed.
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
        // After a single frame the motor may not be turning yet. Giving it the car's torque and
        // speed here lets copyWorld find a motor to take over, since it passes by those with zero
        // speed.
        player->frontJoint->setMaxMotorTorque(e.wheelTorque);
        player->frontJoint->setMotorSpeed(e.carSpeed);
        // copyWorld adds to the count, so without this it would grow with each iteration.
        driven = 0;
        std::unique_ptr<b2World> bare = copyWorld(world->box2d(), driven);
        bodies = bare->GetBodyCount();
        state.ResumeTiming();
        // Uses the race's own time step and iteration counts, so both sides ask the same solver
        // work of each step.
        for (int i = 0; i < frames; ++i)
            bare->Step(static_cast<float>(platform::physics::kTimeStep), platform::physics::kVelocityIterations,
                       platform::physics::kPositionIterations);
    }
    if (driven == 0) state.SkipWithError("no wheel to drive in the copied world");
    state.counters["driven_wheels"] = driven;
    state.counters["bodies"] = bodies;
    state.counters["frames"] = frames;
    state.counters["frames_per_s"] =
        benchmark::Counter(static_cast<double>(frames) * state.iterations(), benchmark::Counter::kIsRate);
}

// The iteration count is fixed because one iteration is already a whole race; both benchmarks use
// the same numbers so that their times can be divided by each other.
BENCHMARK(BM_RaceOurs)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5);
BENCHMARK(BM_RaceBare)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5);

} // namespace

int main(int argc, char** argv) {
    initializeInterleaved(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    rusage usage{};
    // Taken after all benchmarks, so the peak covers the whole process, the bare worlds included.
    // Linux gives ru_maxrss in kilobytes.
    getrusage(RUSAGE_SELF, &usage);
    std::printf("race frames %d\n", raceFrames());
    std::printf("race frame p50_ms %.4f p95_ms %.4f (thread CPU time, last race)\n", percentile(frameMs(), 0.5),
                percentile(frameMs(), 0.95));
    std::printf("race peak_rss_kb %ld\n", usage.ru_maxrss);
    const double ours = reporter.best["BM_RaceOurs"], bare = reporter.best["BM_RaceBare"];
    // Printed only when both sides have a time, which also avoids a division by zero. Times of 300
    // and 200 give 1.500.
    if (ours > 0 && bare > 0) std::printf("ratio race_frame %.3f\n", ours / bare);
    benchmark::Shutdown();
    return 0;
}
