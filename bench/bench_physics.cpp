// The race's physics step through our layer beside a bare Box2D world holding the same bodies:
// a 2000-point terrain outline, 100 gem sensors and four cars (chassis, two motorised wheels, a
// welded mask and a limited driver pivot) driving right.
#include "platform/display/DisplayObject.hpp"
#include "platform/physics/World.hpp"

#include "RatioReporter.hpp"

#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace platform::physics;

// Times the same race scene built twice: OurRace makes it through the platform's World, BareRace
// with direct Box2D calls. Both take outline, chassis shapes, positions and speeds from the
// helpers below, but densities, frictions, torques and joint limits are written out in each and
// must be changed together. runRace builds a fresh race for every iteration, warms it up off the
// clock and times the steps that follow. RatioReporter keeps the fastest repetition of each side,
// from which main prints the ratio.
constexpr int kWarmSteps = 60;
constexpr int kTimedSteps = 600;
constexpr int kCars = 4;
constexpr int kGems = 100;
constexpr int kTerrainPoints = 2000;

// The surface is 1998 points 20 pixels apart, from x = -1000 to 38940; two corners at y = 1400
// bring the total to 2000 and make it a closed body of ground.
Polygon terrainOutline() {
    Polygon top;
    for (int i = 0; i < kTerrainPoints - 2; ++i) {
        double x = -1000 + i * 20.0;
        top.push_back({x, 400 + 60 * std::sin(x / 300) + 20 * std::sin(x / 77)});
    }
    top.push_back({top.back().x, 1400});
    top.push_back({top.front().x, 1400});
    return top;
}

// Must stay the same formula as in terrainOutline, or cars and gems are no longer placed relative
// to the real surface.
double groundAt(double x) {
    return 400 + 60 * std::sin(x / 300) + 20 * std::sin(x / 77);
}

// Built once, on the first call. Each row lists x, y pairs, halved on the way out: (24, -68.5)
// becomes (12, -34.25). The order matters, as both races make the first three shapes solid and the
// rest sensors. No row has more than eight points, Box2D's usual limit for a polygon.
const std::vector<Polygon>& chassisShapes() {
    static const std::vector<Polygon> shapes = [] {
        std::vector<std::vector<double>> raw = {
            {24, -68.5, 24, 100.5, -26, 100.5, -26, -68.5},
            {-26, 99.5, -64, 99.5, -142, 90.5, -160, 72.5, -169, 22.5, -143, -41.5, -91, -61.5, -26, -68.5},
            {89, -61.5, 141, -41.5, 167, 22.5, 158, 72.5, 140, 90.5, 62, 99.5, 24, 99.5, 24, -68.5},
            {-170, 99.5, -161, 75.5, -143, 92.5},
            {-170, 99.5, -170, 25.5, -161, 75.5},
            {160, 73.5, 169, 97.5, 142, 90.5},
            {169, 23.5, 169, 97.5, 160, 73.5},
            {-1, -127.5, 107, -49.5, -109, -47.5},
            {-170, 99.5, -161, 75.5, -143, 92.5},
            {-170, 99.5, -170, 25.5, -161, 75.5}};
        std::vector<Polygon> out;
        for (auto& r : raw) {
            Polygon p;
            for (std::size_t i = 0; i < r.size(); i += 2)
                p.push_back({r[i] * 0.5, r[i + 1] * 0.5});
            out.push_back(p);
        }
        return out;
    }();
    return shapes;
}

double carX(int i) {
    return i * 250.0;
}
// Wheels hang 50 below the chassis with a radius of 30, so this leaves a gap of 10 over the ground
// at the car's centre. For car 0 the ground is at 400, the chassis at 310, the wheel centres at
// 360 and their lowest points at 390.
double carY(int i) {
    return groundAt(carX(i)) - 50 - 30 - 10;
}
// Degrees a second: 1500, 1900, 2300 and 2700 for the four cars.
double carSpeed(int i) {
    return 1500 + 400 * i;
}
double gemX(int i) {
    return 300 + i * 90.0;
}

// ---- through our layer ----

struct OurRace {
    World world{0, 30};
    std::vector<std::shared_ptr<Body>> bodies;
    std::vector<std::shared_ptr<platform::DisplayObject>> pictures;
    std::vector<std::shared_ptr<RevoluteJoint>> motors;
    int contacts = 0;

    std::shared_ptr<Body> add(const BodyDef& def) {
        auto body = world.createBody(def);
        auto picture = std::make_shared<platform::DisplayObject>();
        // The followed picture, like the collision callbacks below, is work that BareRace does not
        // have, so the ratio includes it.
        body->follow(picture);
        pictures.push_back(picture);
        bodies.push_back(body);
        return body;
    }

    OurRace() {
        BodyDef ground;
        ground.type = BodyType::Static;
        ground.fixtures = {{Shape::chain(terrainOutline(), true), 1, 10, 0, false, {}}};
        add(ground);
        for (int g = 0; g < kGems; ++g) {
            BodyDef gem;
            gem.type = BodyType::Static;
            gem.x = gemX(g);
            gem.y = groundAt(gemX(g)) - 40;
            gem.fixtures = {{Shape::circle(15), 1, 0.3, 0.2, true, {}}};
            // The callbacks capture this, so a race must stay where it was constructed; runRace
            // holds it by unique_ptr.
            add(gem)->onCollision = [this](const Collision&) { ++contacts; };
        }
        for (int c = 0; c < kCars; ++c) {
            double x = carX(c), y = carY(c);
            BodyDef chassis;
            chassis.x = x;
            chassis.y = y;
            for (std::size_t f = 0; f < chassisShapes().size(); ++f) {
                FixtureDef fd;
                fd.shape = Shape::polygon(chassisShapes()[f]);
                bool solid = f < 3;
                fd.density = solid ? 2 : 0;
                fd.friction = solid && f > 0 ? 5 : 0;
                fd.bounce = 0;
                fd.isSensor = !solid;
                // Box2D never lets fixtures with the same negative group collide. The wheels use
                // -1 too, so they can overlap their chassis, and the cars drive through one
                // another.
                fd.filter.groupIndex = solid ? -1 : 0;
                chassis.fixtures.push_back(fd);
            }
            auto body = add(chassis);
            body->onCollision = [this](const Collision&) { ++contacts; };
            for (double side : {1.0, -1.0}) {
                BodyDef w;
                w.x = x + side * 60;
                w.y = y + 50;
                // 2, 5 and 0.05 are the density, friction and restitution that BareRace sets by
                // name on its wheels.
                w.fixtures = {{Shape::circle(30), 2, 5, 0.05, false, {0x0001, 0xFFFF, -1}}};
                auto wheel = add(w);
                wheel->onCollision = [this](const Collision&) { ++contacts; };
                RevoluteJointDef j;
                j.anchorX = w.x;
                j.anchorY = w.y;
                j.motorEnabled = true;
                j.motorSpeed = carSpeed(c);
                // The right-hand wheel, built first, gets twice the torque of the left-hand one.
                j.maxMotorTorque = side > 0 ? 600 : 300;
                motors.push_back(world.createRevoluteJoint(*body, *wheel, j));
            }
            BodyDef mask;
            mask.x = x;
            mask.y = y + 28;
            mask.fixtures = {{Shape::box(173, 43), 0, 0, 0, true, {}}};
            // add() keeps the body in bodies, so the reference taken from its temporary pointer
            // stays valid.
            world.createWeldJoint(*body, *add(mask), x, y);
            BodyDef driver;
            driver.x = x + 50;
            driver.y = y + 9 - 30;
            driver.fixtures = {{Shape::box(42, 58), 0, 0, 0, true, {}}};
            RevoluteJointDef dj;
            dj.anchorX = x + 50;
            dj.anchorY = y + 9;
            dj.limitEnabled = true;
            dj.lowerAngle = -2;
            dj.upperAngle = 3;
            world.createRevoluteJoint(*body, *add(driver), dj);
        }
    }
    void step() { world.step(); }
    // Bodies stand in the order they were added: the ground at 0, the gems at 1 to 100, then the
    // first chassis at 101. Adding anything before the cars shifts this index.
    double firstCarX() const { return bodies[1 + kGems]->position().x; }
};

// ---- bare Box2D ----

b2Vec2 m(double x, double y) {
    // Pixels to metres at 30 to the metre, with y turned to point up: (60, 30) becomes (2, -1).
    return {static_cast<float>(x / 30), static_cast<float>(-y / 30)};
}

struct BareRace {
    // Gravity is negative here and positive in OurRace because y points the other way.
    b2World world{b2Vec2(0, -30)};
    // Chassis only. The world owns the bodies, so these pointers are valid as long as it lives and
    // are not deleted here.
    std::vector<b2Body*> cars;

    BareRace() {
        // A b2BodyDef is static unless told otherwise, which the ground and the gems rely on.
        b2BodyDef gd;
        b2Body* ground = world.CreateBody(&gd);
        std::vector<b2Vec2> loop;
        for (const Vec2& p : terrainOutline())
            loop.push_back(m(p.x, p.y));
        // Drawn clockwise on screen, which stays clockwise with y up: turn it round to be solid from outside.
        std::reverse(loop.begin(), loop.end());
        b2ChainShape chain;
        // CreateLoop joins the last point to the first itself, so the first must not be repeated.
        chain.CreateLoop(loop.data(), static_cast<int32>(loop.size()));
        b2FixtureDef gf;
        gf.shape = &chain;
        gf.friction = 10;
        // CreateFixture clones the shape, so the local chain may go out of scope afterwards.
        ground->CreateFixture(&gf);
        for (int g = 0; g < kGems; ++g) {
            b2BodyDef d;
            d.position = m(gemX(g), groundAt(gemX(g)) - 40);
            b2Body* gem = world.CreateBody(&d);
            b2CircleShape c;
            // 15 pixels at 30 to the metre, the radius of OurRace's gems.
            c.m_radius = 0.5f;
            b2FixtureDef f;
            f.shape = &c;
            f.isSensor = true;
            gem->CreateFixture(&f);
        }
        for (int c = 0; c < kCars; ++c) {
            double x = carX(c), y = carY(c);
            b2BodyDef cd;
            cd.type = b2_dynamicBody;
            cd.position = m(x, y);
            b2Body* chassis = world.CreateBody(&cd);
            for (std::size_t i = 0; i < chassisShapes().size(); ++i) {
                std::vector<b2Vec2> pts;
                for (const Vec2& p : chassisShapes()[i])
                    pts.push_back({static_cast<float>(p.x / 30), static_cast<float>(-p.y / 30)});
                b2PolygonShape poly;
                // Turning y over reverses the winding, but Set builds the convex hull anew, so
                // unlike the chain these points need no reversing.
                poly.Set(pts.data(), static_cast<int32>(pts.size()));
                b2FixtureDef f;
                f.shape = &poly;
                bool solid = i < 3;
                f.density = solid ? 2 : 0;
                f.friction = solid && i > 0 ? 5 : 0;
                f.isSensor = !solid;
                f.filter.groupIndex = solid ? -1 : 0;
                chassis->CreateFixture(&f);
            }
            cars.push_back(chassis);
            for (double side : {1.0, -1.0}) {
                b2BodyDef wd;
                wd.type = b2_dynamicBody;
                wd.position = m(x + side * 60, y + 50);
                b2Body* wheel = world.CreateBody(&wd);
                b2CircleShape circle;
                circle.m_radius = 1;
                b2FixtureDef f;
                f.shape = &circle;
                f.density = 2;
                f.friction = 5;
                f.restitution = 0.05f;
                f.filter.groupIndex = -1;
                wheel->CreateFixture(&f);
                b2RevoluteJointDef j;
                // Initialize derives the local anchors from where both bodies stand now, so they
                // must already be in place.
                j.Initialize(chassis, wheel, wd.position);
                j.enableMotor = true;
                // Box2D takes radians a second, counter-clockwise with y up; the minus sign keeps
                // the cars driving right. Car 0's 1500 degrees become about -26.2.
                j.motorSpeed = static_cast<float>(-carSpeed(c) * 3.14159265358979 / 180);
                j.maxMotorTorque = side > 0 ? 600 : 300;
                world.CreateJoint(&j);
            }
            auto sensorBox = [&](double bx, double by, double w, double h) {
                b2BodyDef d;
                d.type = b2_dynamicBody;
                d.position = m(bx, by);
                b2Body* b = world.CreateBody(&d);
                b2PolygonShape box;
                // SetAsBox takes half extents in metres, so the full pixel size is divided by 2 x
                // 30: a width of 173 gives about 2.88.
                box.SetAsBox(static_cast<float>(w / 60), static_cast<float>(h / 60));
                b2FixtureDef f;
                f.shape = &box;
                f.density = 0;
                f.friction = 0;
                f.isSensor = true;
                b->CreateFixture(&f);
                // A weightless part weighs 1 kg, as in our layer: Box2D would leave it immovable.
                b2MassData unit;
                // At density 1 the mass equals the area, so dividing the inertia by it gives the
                // inertia of the same box at 1 kg: about 2.94 for the 173 x 43 mask.
                box.ComputeMass(&unit, 1.0f);
                b2MassData data{1.0f, unit.center, unit.I / unit.mass};
                b->SetMassData(&data);
                return b;
            };
            b2WeldJointDef weld;
            weld.Initialize(chassis, sensorBox(x, y + 28, 173, 43), m(x, y));
            world.CreateJoint(&weld);
            b2RevoluteJointDef dj;
            dj.Initialize(chassis, sensorBox(x + 50, y + 9 - 30, 42, 58), m(x + 50, y + 9));
            dj.enableLimit = true;
            // Turning y over reverses the sense of rotation, so the limits change sign and swap
            // places: OurRace's -2 to 3 degrees becomes -3 to 2.
            dj.lowerAngle = static_cast<float>(-3 * 3.14159265358979 / 180);
            dj.upperAngle = static_cast<float>(2 * 3.14159265358979 / 180);
            world.CreateJoint(&dj);
        }
    }
    void step() { world.Step(1.0f / 60, kVelocityIterations, kPositionIterations); }
    // Back to pixels, so that car_x can be compared between the two races.
    double firstCarX() const { return cars[0]->GetPosition().x * 30; }
};

template <class Race> void runRace(benchmark::State& state) {
    double distance = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto race = std::make_unique<Race>();
        // The first 60 steps, one second of race at 1/60 s each, cover the cars' drop onto the
        // ground and are not timed.
        for (int i = 0; i < kWarmSteps; ++i)
            race->step();
        state.ResumeTiming();
        for (int i = 0; i < kTimedSteps; ++i)
            race->step();
        state.PauseTiming();
        distance = race->firstCarX();
        // Destroyed while the clock is paused, or tearing down the world would count as stepping.
        race.reset();
        state.ResumeTiming();
    }
    // A rate inverted is time per step: 20 iterations make 12000 steps, and if they took 6 s the
    // counter would show 0.0005 s.
    state.counters["steps"] = benchmark::Counter(static_cast<double>(state.iterations()) * kTimedSteps,
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["car_x"] = distance;
}

void BM_PhysicsStepOurs(benchmark::State& state) {
    runRace<OurRace>(state);
}
void BM_PhysicsStepBare(benchmark::State& state) {
    runRace<BareRace>(state);
}
// The iteration count is fixed so that both sides simulate equally many races; the repetitions
// give the reporter several times to pick the fastest from.
BENCHMARK(BM_PhysicsStepOurs)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(3);
BENCHMARK(BM_PhysicsStepBare)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(3);

} // namespace

int main(int argc, char** argv) {
    initializeInterleaved(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The keys must match the benchmark functions' names. One that was filtered out on the command
    // line reads as 0 here, and the check below then prints no ratio.
    double ours = reporter.best["BM_PhysicsStepOurs"], bare = reporter.best["BM_PhysicsStepBare"];
    if (ours > 0 && bare > 0) std::printf("ratio physics_step %.3f\n", ours / bare);
    benchmark::Shutdown();
    return 0;
}
