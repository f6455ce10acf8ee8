#pragma once
// A car built the way the race builds one: a chassis of the fire truck's shape fixtures at half
// size, two motorised wheels on pivots, values from the car catalogue.
#include "platform/physics/World.hpp"

#include <memory>
#include <vector>

namespace physics_test {

using namespace platform::physics;

struct ToyCar {
    std::shared_ptr<Body> chassis, frontWheel, rearWheel;
    std::shared_ptr<RevoluteJoint> frontJoint, rearJoint;
    static constexpr int roofFixture = 7; // from 0: the last "roof" fixture of the shape list
    static constexpr double carSpeed = 2000, wheelTorque = 600;
    static constexpr double wheelRadius = 30, wheelDistance = 60, damperLength = 50;

    /// "right", "left" or nothing (hold the wheels back), as the race drives a car.
    void drive(int direction) {
        if (direction == 0) {
            for (auto* j : {frontJoint.get(), rearJoint.get()}) {
                j->setMotorSpeed(0);
                j->setMaxMotorTorque(50);
            }
            return;
        }
        double speed = direction > 0 ? carSpeed : -carSpeed;
        frontJoint->setMotorSpeed(speed);
        rearJoint->setMotorSpeed(speed);
        frontJoint->setMaxMotorTorque(direction > 0 ? wheelTorque : wheelTorque * 0.5);
        rearJoint->setMaxMotorTorque(direction > 0 ? wheelTorque * 0.5 : wheelTorque);
    }
};

inline Polygon scaled(std::initializer_list<double> xy) {
    Polygon p;
    for (auto it = xy.begin(); it != xy.end(); it += 2)
        p.push_back({*it * 0.5, *(it + 1) * 0.5});
    return p;
}

inline FixtureDef solid(Polygon shape, double friction) {
    FixtureDef f;
    f.shape = Shape::polygon(std::move(shape));
    f.density = 2;
    f.friction = friction;
    f.bounce = 0;
    f.filter.groupIndex = -1;
    return f;
}

inline FixtureDef sensor(Polygon shape) {
    FixtureDef f;
    f.shape = Shape::polygon(std::move(shape));
    f.density = 0;
    f.friction = 0;
    f.bounce = 0;
    f.isSensor = true;
    return f;
}

inline ToyCar buildToyCar(World& world, double x, double y, double rotation = 0) {
    ToyCar car;
    BodyDef chassis;
    chassis.x = x;
    chassis.y = y;
    chassis.rotation = rotation;
    chassis.fixtures = {
        solid(scaled({24, -68.5, 24, 100.5, -26, 100.5, -26, -68.5}), 0),
        solid(scaled({-26, 99.5, -64, 99.5, -142, 90.5, -160, 72.5, -169, 22.5, -143, -41.5, -91, -61.5, -26,
                      -68.5}),
              5),
        solid(scaled({89, -61.5, 141, -41.5, 167, 22.5, 158, 72.5, 140, 90.5, 62, 99.5, 24, 99.5, 24, -68.5}),
              5),
        sensor(scaled({-170, 99.5, -161, 75.5, -143, 92.5})),
        sensor(scaled({-170, 99.5, -170, 25.5, -161, 75.5})),
        sensor(scaled({160, 73.5, 169, 97.5, 142, 90.5})),
        sensor(scaled({169, 23.5, 169, 97.5, 160, 73.5})),
        sensor(scaled({-1, -127.5, 107, -49.5, -109, -47.5})),
        sensor(scaled({-170, 99.5, -161, 75.5, -143, 92.5})),
        sensor(scaled({-170, 99.5, -170, 25.5, -161, 75.5})),
    };
    car.chassis = world.createBody(chassis);

    // Wheel places turn with the chassis, as when a car is built already rotated.
    double c = rotation == 180 ? -1 : 1;
    auto wheel = [&](double dx) {
        BodyDef w;
        w.x = x + c * dx;
        w.y = y + c * ToyCar::damperLength;
        FixtureDef f;
        f.shape = Shape::circle(ToyCar::wheelRadius);
        f.density = 2;
        f.friction = 5;
        f.bounce = 0.05;
        f.filter.groupIndex = -1;
        w.fixtures = {f};
        return world.createBody(w);
    };
    car.frontWheel = wheel(ToyCar::wheelDistance);
    car.rearWheel = wheel(-ToyCar::wheelDistance);
    auto pivot = [&](Body& wheelBody) {
        RevoluteJointDef j;
        j.anchorX = wheelBody.position().x;
        j.anchorY = wheelBody.position().y;
        j.motorEnabled = true;
        j.maxMotorTorque = ToyCar::wheelTorque;
        return world.createRevoluteJoint(*car.chassis, wheelBody, j);
    };
    car.frontJoint = pivot(*car.frontWheel);
    car.rearJoint = pivot(*car.rearWheel);
    return car;
}

/// A long flat ground whose top is at y = top, as a closed outline of the given winding.
inline std::shared_ptr<Body> flatGround(World& world, double top, bool clockwise = true, double from = -2000,
                                        double to = 20000) {
    Polygon outline{{from, top}, {to, top}, {to, top + 200}, {from, top + 200}};
    if (!clockwise) outline = {outline[3], outline[2], outline[1], outline[0]};
    BodyDef ground;
    ground.type = BodyType::Static;
    FixtureDef f;
    f.shape = Shape::chain(outline, true);
    f.friction = 10;
    ground.fixtures = {f};
    return world.createBody(ground);
}

} // namespace physics_test
