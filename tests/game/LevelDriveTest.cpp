// Drives every level with plain Box2D stand-ins for catalogue cars, steered only by the levels'
// own AI sensors, to show that no track can strand a computer car and that the starter car
// takes 30 to 90 s. The stand-ins use the catalogue's numbers at 30 px per metre (motor speed
// in degrees per second, torque and impulse as given), not the race's own physics code.
#include <gtest/gtest.h>

#include <box2d/box2d.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

constexpr float kPpm = 30.0f;
constexpr float kStep = 1.0f / 60.0f;
// The top bit of a Tiled gid marks a tile mirrored left to right; it is a flag, not part of the
// tile number.
constexpr uint32_t kFlipX = 0x80000000u;

b2Vec2 toWorld(double x, double y) {
    return {static_cast<float>(x) / kPpm, static_cast<float>(y) / kPpm};
}

json readJson(const std::filesystem::path& path) {
    std::ifstream in(path);
    return json::parse(in, nullptr, false);
}

std::map<std::string, json> propertiesOf(const json& o) {
    std::map<std::string, json> out;
    for (const auto& p : o.value("properties", json::array()))
        out[p.at("name")] = p.at("value");
    return out;
}

// What a fixture is to the car.
struct Tag {
    enum Kind { Ground, Sensor, Obstacle } kind;
    std::string sensor;
    b2Body* body = nullptr;
    // Simulated second of the first touch; negative means untouched, because 0 is a valid time.
    double touchedAt = -1;
};

// The catalogue numbers a stand-in car needs.
struct StandInCar {
    const char* name;
    // Radius, distance and damper are pixels. The wheels sit distance to either side of the
    // chassis centre and damper below it, so a distance of 50 gives a wheelbase of 100 px, or 3.33
    // m.
    float radius, distance, damper, grip, speed, torque, impulse;
};

struct Drive {
    StandInCar car{};
    b2World world{b2Vec2(0.0f, 30.0f)};
    std::vector<std::unique_ptr<Tag>> tags;
    b2Body* chassis = nullptr;
    b2Body* front = nullptr;
    b2Body* rear = nullptr;
    b2RevoluteJoint* frontJoint = nullptr;
    b2RevoluteJoint* rearJoint = nullptr;
    // Set by a new touch of ground or an obstacle and used up by a jump. Rolling off an edge does
    // not clear it, so a car in the air may still have its jump.
    bool canJump = false;
    // Holds back further jumps until the front wheel leaves a sensor.
    bool hasJumped = false;
    std::string direction = "right";
    double finishX = 0;
    // The step loop counts in this field so that Contacts can stamp touches with the same clock.
    double now = 0;

    Tag* tag(Tag::Kind kind, b2Body* body, std::string sensor = "") {
        // Each tag gets its own allocation because fixtures keep its raw address, which must
        // survive growth of the vector.
        tags.push_back(std::make_unique<Tag>(Tag{kind, std::move(sensor), body}));
        return tags.back().get();
    }
    void attach(b2Fixture* f, Tag* t) { f->GetUserData().pointer = reinterpret_cast<uintptr_t>(t); }
    bool isCar(b2Body* b) const { return b == chassis || b == front || b == rear; }

    void jump() {
        if (!canJump) return;
        canJump = false;
        // Gravity is positive y, so the catalogue's negative impulse, such as -300, pushes up.
        // Applied at the centre of mass, it adds no spin.
        chassis->ApplyLinearImpulseToCenter(b2Vec2(0.0f, car.impulse), true);
    }
};

// Its callbacks run inside world.Step, where Box2D forbids destroying bodies. They therefore only
// record touches or apply an impulse, and obstacle removal waits for the loop in driveLevel.
class Contacts : public b2ContactListener {
  public:
    explicit Contacts(Drive& d) : d_(d) {}
    void BeginContact(b2Contact* c) override { handle(c, true); }
    void EndContact(b2Contact* c) override { handle(c, false); }

  private:
    void handle(b2Contact* c, bool began) {
        // Either fixture of a contact may belong to the car, so both assignments are tried. The
        // car's own fixtures carry no tag and drop out as the other side.
        for (int side = 0; side < 2; ++side) {
            b2Fixture* part = side ? c->GetFixtureB() : c->GetFixtureA();
            b2Fixture* other = side ? c->GetFixtureA() : c->GetFixtureB();
            auto* t = reinterpret_cast<Tag*>(other->GetUserData().pointer);
            if (!d_.isCar(part->GetBody()) || t == nullptr) continue;
            if (t->kind != Tag::Sensor && began) d_.canJump = true;
            if (t->kind == Tag::Obstacle && began && t->touchedAt < 0) t->touchedAt = d_.now;
            // Only the front wheel works the sensors; otherwise the rear wheel and chassis would
            // trigger the same one again while passing.
            if (t->kind == Tag::Sensor && part->GetBody() == d_.front) {
                if (!began) {
                    d_.hasJumped = false;
                } else if (t->sensor == "jump" && !d_.hasJumped) {
                    // Set before jump() checks canJump, so a sensor met without a landing since
                    // the last jump is used up without effect.
                    d_.hasJumped = true;
                    d_.jump();
                } else if (t->sensor == "left" || t->sensor == "right") {
                    d_.direction = t->sensor;
                }
            }
        }
    }
    Drive& d_;
};

// Outlines are relative to the centre at a design size and are stretched to the object's size in
// the map. With a design width of 208 and an object 104 wide, x = 100 becomes 50 px.
void addShapedGround(Drive& d, const json& o, const json& fixtures, double designW, double designH) {
    const double w = o.at("width"), h = o.at("height");
    const auto gid = o.at("gid").get<uint32_t>();
    b2BodyDef def;
    // Tiled anchors tile objects at the bottom left, so the centre lies half a height above y.
    def.position = toWorld(o.at("x").get<double>() + w / 2, o.at("y").get<double>() - h / 2);
    b2Body* body = d.world.CreateBody(&def);
    Tag* t = d.tag(Tag::Ground, body);
    for (const auto& f : fixtures) {
        std::vector<b2Vec2> v;
        const auto& s = f.at("shape");
        for (size_t i = 0; i + 1 < s.size(); i += 2) {
            double x = s[i].get<double>() * w / designW, y = s[i + 1].get<double>() * h / designH;
            // Mirroring reverses the order of the points, which does not matter because Set builds
            // the convex hull itself.
            if (gid & kFlipX) x = -x;
            v.push_back(toWorld(x, y));
        }
        b2PolygonShape poly;
        poly.Set(v.data(), static_cast<int32>(v.size()));
        b2FixtureDef fd;
        fd.shape = &poly;
        fd.friction = f.at("friction");
        d.attach(body->CreateFixture(&fd), t);
    }
}

void addBox(Drive& d, b2BodyType type, double cx, double cy, double w, double h, Tag::Kind kind,
            const std::string& sensor = "", float friction = 10.0f, float density = 0.0f,
            float bounce = 0.0f) {
    b2BodyDef def;
    def.type = type;
    def.position = toWorld(cx, cy);
    b2Body* body = d.world.CreateBody(&def);
    b2PolygonShape box;
    box.SetAsBox(static_cast<float>(w / 2 / kPpm), static_cast<float>(h / 2 / kPpm));
    b2FixtureDef fd;
    fd.shape = &box;
    fd.isSensor = kind == Tag::Sensor;
    fd.friction = friction;
    fd.density = density;
    fd.restitution = bounce;
    d.attach(body->CreateFixture(&fd), d.tag(kind, body, sensor));
}

// The chassis has to exist before the wheels, because Initialize works out each joint's anchors
// from the current positions of both bodies.
void buildCar(Drive& d, const json& fixtures, double x, double y) {
    const StandInCar& car = d.car;
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.position = toWorld(x, y);
    d.chassis = d.world.CreateBody(&def);
    for (const auto& f : fixtures) {
        if (f.value("isSensor", false)) continue;
        std::vector<b2Vec2> v;
        const auto& s = f.at("shape");
        for (size_t i = 0; i + 1 < s.size(); i += 2)
            v.push_back(toWorld(s[i].get<double>() * 0.5, s[i + 1].get<double>() * 0.5));
        b2PolygonShape poly;
        poly.Set(v.data(), static_cast<int32>(v.size()));
        b2FixtureDef fd;
        fd.shape = &poly;
        fd.density = f.at("density");
        fd.friction = f.at("friction");
        // Fixtures sharing a negative group never collide, so the wheels may overlap the chassis.
        fd.filter.groupIndex = -1;
        d.chassis->CreateFixture(&fd);
    }
    auto wheel = [&](double dx, b2RevoluteJoint*& joint) {
        b2BodyDef wd;
        wd.type = b2_dynamicBody;
        wd.position = toWorld(x + dx, y + car.damper);
        b2Body* b = d.world.CreateBody(&wd);
        b2CircleShape c;
        c.m_radius = car.radius / kPpm;
        b2FixtureDef fd;
        fd.shape = &c;
        fd.density = 2;
        fd.friction = car.grip;
        fd.restitution = 0.05f;
        fd.filter.groupIndex = -1;
        b->CreateFixture(&fd);
        b2RevoluteJointDef jd;
        jd.Initialize(d.chassis, b, b->GetPosition());
        jd.enableMotor = true;
        jd.maxMotorTorque = car.torque;
        joint = static_cast<b2RevoluteJoint*>(d.world.CreateJoint(&jd));
        return b;
    };
    d.front = wheel(car.distance, d.frontJoint);
    d.rear = wheel(-car.distance, d.rearJoint);
}

struct Result {
    bool finished = false;
    double seconds = 0;
    double reachedX = 0;
};

Result driveLevel(const std::filesystem::path& file, const json& shapes, int levelId, const StandInCar& car) {
    Drive d;
    d.car = car;
    Contacts contacts(d);
    d.world.SetContactListener(&contacts);
    const json map = readJson(file);
    double startX = 0, startY = 0;
    for (const auto& layer : map.at("layers")) {
        for (const auto& o : layer.value("objects", json::array())) {
            const auto p = propertiesOf(o);
            const std::string type = o.value("type", ""), name = o.value("name", "");
            const double x = o.at("x"), y = o.at("y"), w = o.value("width", 0.0), h = o.value("height", 0.0);
            if (type == "fillArea" && name == "terrain") {
                std::vector<b2Vec2> v;
                for (const auto& q : o.at("polygon"))
                    v.push_back(toWorld(x + q.at("x").get<double>(), y + q.at("y").get<double>()));
                b2BodyDef def;
                b2Body* body = d.world.CreateBody(&def);
                b2ChainShape chain;
                chain.CreateLoop(v.data(), static_cast<int32>(v.size()));
                b2FixtureDef fd;
                fd.shape = &chain;
                d.attach(body->CreateFixture(&fd), d.tag(Tag::Ground, body));
            } else if (type == "ground" && p.count("peName")) {
                const std::string pe = p.at("peName");
                // The ramp outline was drawn at 208 by 96, the others at 176 by 80. This branch
                // must precede the plain ground one, which would turn these objects into boxes.
                addShapedGround(d, o, shapes.at(pe), pe == "ramp" ? 208 : 176, pe == "ramp" ? 96 : 80);
            } else if (type == "ground") {
                addBox(d, b2_staticBody, x + w / 2, y - h / 2, w, h, Tag::Ground);
            } else if (type == "mockup" && p.count("elipse")) {
                b2BodyDef def;
                def.position = toWorld(x + w / 2, y + h / 2);
                b2Body* body = d.world.CreateBody(&def);
                b2CircleShape c;
                c.m_radius = p.at("radius").get<float>() / kPpm;
                b2FixtureDef fd;
                fd.shape = &c;
                fd.friction = 10;
                d.attach(body->CreateFixture(&fd), d.tag(Tag::Ground, body));
            } else if (type == "obstacles") {
                // Boxes in level 8 are three times as dense and rebound, so they hit back harder
                // than elsewhere.
                const bool bouncy = levelId == 8;
                addBox(d, b2_dynamicBody, x + w / 2, y - h / 2, w, h, Tag::Obstacle, "", 0.03f,
                       bouncy ? 3.0f : 1.0f, bouncy ? 0.8f : 0.0f);
            } else if (name == "dummySensor") {
                // The object's type is the sensor's command: jump, left or right. Unlike tiles,
                // these rectangles are anchored at the top left, hence plus half the height.
                addBox(d, b2_staticBody, x + w / 2, y + h / 2, w, h, Tag::Sensor, type);
            } else if (type == "finish") {
                d.finishX = x;
            } else if (name == "Car Start") {
                startX = x + w / 2;
                startY = y + h / 2;
            }
        }
    }
    buildCar(d, shapes.at(car.name), startX, startY);
    // Box2D wants radians: 1500 degrees per second becomes 26.2, which a wheel of 25 px turns into
    // about 654 px per second without slip.
    const float speed = car.speed * b2_pi / 180.0f;
    double upsideDown = 0;
    Result r;
    for (d.now = 0; d.now < 150.0; d.now += kStep) {
        const bool left = d.direction == "left";
        d.frontJoint->SetMotorSpeed(left ? -speed : speed);
        d.rearJoint->SetMotorSpeed(left ? -speed : speed);
        // The wheel that leads in the driving direction gets the full torque and the other one
        // half, so 300 and 150 for the first car.
        d.frontJoint->SetMaxMotorTorque(left ? car.torque / 2 : car.torque);
        d.rearJoint->SetMaxMotorTorque(left ? car.torque : car.torque / 2);
        d.world.Step(kStep, 8, 3);
        // touched boxes fade for three seconds and are then gone
        for (auto& t : d.tags) {
            // Bodies can only be destroyed between steps. The tag outlives its body, because
            // DestroyBody still reports ended contacts through it; the null body prevents a second
            // removal.
            if (t->kind == Tag::Obstacle && t->body && t->touchedAt >= 0 && d.now - t->touchedAt > 3.0) {
                d.world.DestroyBody(t->body);
                t->body = nullptr;
            }
        }
        const b2Vec2 pos = d.chassis->GetPosition();
        r.reachedX = std::max(r.reachedX, static_cast<double>(pos.x * kPpm));
        if (pos.x * kPpm >= d.finishX) {
            r.finished = true;
            r.seconds = d.now;
            break;
        }
        // flip recovery: three seconds on its roof or side puts the car back on its wheels
        const double turn = std::remainder(d.chassis->GetAngle(), 2 * b2_pi);
        // 0.9 rad is about 52 degrees. A single step below it clears the count, so the three
        // seconds must be unbroken.
        upsideDown = std::abs(turn) > 0.9 ? upsideDown + kStep : 0;
        if (upsideDown > 3.0) {
            // Lifts the chassis by the reach of its wheels, (50 + 25) / 30 = 2.5 m for the first
            // car, to make room below. Only the chassis is moved; the joints pull the wheels after
            // it.
            d.chassis->SetTransform(pos - b2Vec2(0, (car.damper + car.radius) / kPpm), 0);
            upsideDown = 0;
        }
    }
    return r;
}

// Four cars on three packs of eight levels make 96 drives. EXPECT lets the remaining drives run
// after one gets stuck.
TEST(LevelDriveTest, ComputerCarsFinishEveryLevelByItsSensorsAlone) {
    // the slowest starter car first; the others differ in size, speed, torque and jump
    const StandInCar cars[] = {
        {"icecreamtruck", 25, 50, 50, 3, 1500, 300, -300},
        {"firetruck", 30, 60, 50, 5, 2000, 600, -300},
        {"ufo", 25, 50, 50, 3, 2900, 500, -300},
        {"sled", 25, 55, 33, 3, 2700, 500, -400},
    };
    const std::filesystem::path root =
        std::filesystem::path(BRUMMO_TEST_DATA_DIR).parent_path().parent_path() / "assets" / "src";
    const json shapes = readJson(root / "tree" / "Resource" / "Physics" / "customShapes.json");
    ASSERT_FALSE(shapes.is_discarded());
    const std::vector<std::filesystem::path> packs = {root / "tree" / "Resource" / "se.quorvel.trundlewop",
                                                      root / "tree" / "Resource" / "se.quorvel.trundlewop2",
                                                      root / "tree" / "Packs" / "se.quorvel.trundlewop3"};
    for (const StandInCar& car : cars) {
        for (const auto& pack : packs) {
            for (int n = 1; n <= 8; ++n) {
                const auto file = pack / "Levels" / ("world" + std::to_string(n) + ".json");
                const Result r = driveLevel(file, shapes, n, car);
                EXPECT_TRUE(r.finished) << car.name << " stuck near x " << r.reachedX << " in " << file;
                // The address picks out the first car, the starter; the others only have to
                // finish.
                if (&car == &cars[0] && r.finished) {
                    EXPECT_GE(r.seconds, 30.0) << file;
                    EXPECT_LE(r.seconds, 90.0) << file;
                }
            }
        }
    }
}

} // namespace
