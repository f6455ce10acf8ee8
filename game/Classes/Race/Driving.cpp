/*
 * Works out the numbers behind driving, jumping, flip detection, engine pitch and wheel dust from
 * plain inputs, and leaves applying them to the caller. Apart from FlipGate and EnginePitch, which
 * carry values from one call to the next, the functions keep no state. Flip handling first turns
 * the fixture list into sensor positions; a touched fixture then leads to a sensor name, and that
 * name to a recovery angle.
 */
#include "Classes/Race/Driving.hpp"

#include "Classes/Race/RaceNumbers.hpp"

#include <algorithm>
#include <cmath>

namespace game::race {

MotorCommand driveCommand(Direction direction, double carSpeed, double wheelTorque,
                          double wheelTorqueAtStandStill) {
    if (direction == Direction::None) return {0, wheelTorqueAtStandStill, wheelTorqueAtStandStill};
    // The leading wheel gets the full torque.
    if (direction == Direction::Left) return {-carSpeed, wheelTorque * 0.5, wheelTorque};
    return {carSpeed, wheelTorque, wheelTorque * 0.5};
}

// Folds the rotation into a share of a turn away from upright, 0 to 0.5, the same for both leaning
// directions: 350 degrees gives 0.97 and so 0.03, while 180 gives 0.5.
double tiltOf(double rotation) {
    const double turns = std::fabs(rotation) / 360;
    double t = roundHalfUp(turns - std::floor(turns), 2);
    if (t >= 0.5) t = 1 - t;
    return t;
}

JumpPlan jumpPlan(const JumpInput& in) {
    JumpPlan p;
    p.force = in.jumpImpulse;
    p.tilt = tiltOf(in.rotation);
    p.v = roundHalfUp(in.vx);
    p.travelDir = p.v >= 0 ? Direction::Right : Direction::Left;
    // Y grows downwards, so the wheel with the smaller y is the higher one.
    const bool frontHigh = in.frontWheelY < in.rearWheelY;
    p.isDownhill =
        (p.travelDir == Direction::Right && !frontHigh) || (p.travelDir == Direction::Left && frontHigh);
    double o = in.jumpImpulseOffset;
    p.pointY = in.chassisY;
    if (p.tilt <= 0.01) {
        p.state = "straight";
        p.pointX = in.chassisX;
        p.offset = o;
        return p;
    }
    // On its roof the car is pushed at the front wheel; the offset is reported but not added to
    // pointX.
    if (p.tilt > 0.4) {
        p.state = "upside down";
        if (in.carName == "firetruck") p.force *= 1.5;
        p.pointX = in.frontWheelX;
        p.offset = o;
        return p;
    }
    if (p.tilt <= 0.15) {
        p.state = "Small angle";
        // The offset grows with the tilt up to a cap of 15: an impulse offset of 20 gives 13 at
        // tilt 0.03 and 15 at tilt 0.1.
        o = std::min(15.0, o * (0.5 + 5 * p.tilt));
    } else {
        p.state = "Large angle";
        o = 0;
    }
    // For a positive offset, the push lands ahead of chassisX in the travel direction when going
    // uphill, and half as far behind it when going downhill. At a large angle the offset is
    // already 0, so these factors change nothing.
    if (p.travelDir == Direction::Right) {
        if (p.isDownhill) {
            o = -o * 0.5;
            if ((in.carName == "ambulance" || in.carName == "icecreamtruck") && p.v > 300) o *= 1.5;
        }
    } else if (p.isDownhill) {
        o *= 0.5;
    } else {
        o = -o;
        if (in.carName == "policecar" || in.carName == "ufo") o *= 3;
    }
    p.offset = o;
    p.pointX = in.chassisX + o;
    return p;
}

FlipSensors flipSensors(const std::vector<std::string>& fixtureIds) {
    FlipSensors s;
    for (std::size_t i = 0; i < fixtureIds.size(); ++i) {
        // Positions count from 1 to match the fixture numbers that contacts report; if an id
        // repeats, the last one wins.
        const int pos = static_cast<int>(i) + 1;
        if (fixtureIds[i] == "roof")
            s.roofID = pos;
        else if (fixtureIds[i] == "rear")
            s.rearID = pos;
        else if (fixtureIds[i] == "front")
            s.frontID = pos;
    }
    return s;
}

std::string flipSensorAt(const FlipSensors& s, int fixture) {
    // Wheels report fixture 0, which must not match a sensor position.
    if (fixture <= 0) return "";
    if (fixture == s.roofID) return "roof";
    if (fixture == s.rearID) return "rear";
    if (fixture == s.frontID) return "front";
    return "";
}

double recoveryAngle(const std::string& sensor) {
    if (sensor == "rear") return 50;
    if (sensor == "front") return -40;
    return 0;
}

bool isFlipRotation(double rotation) {
    return std::fabs(std::fmod(rotation, 360.0)) > 50;
}

bool FlipGate::accept(int carIndex, double now) {
    auto it = last_.find(carIndex);
    const double last = it == last_.end() ? 0 : it->second;
    // A refused contact leaves the stored time alone, so the wait runs from the last stored one:
    // after 1000, a contact at 1300 is refused and one at 1301 passes.
    if (now - last <= 300) return false;
    last_[carIndex] = now;
    return true;
}

double EnginePitch::update(double jointSpeed, double carSpeed, bool hasDirection) {
    const double ratio = carSpeed != 0 ? roundHalfUp(std::fabs(jointSpeed / carSpeed), 2) : 0;
    // A steady ratio counts as accelerating only while a direction is held.
    accelerating_ = ratio > prevRatio_ || (ratio == prevRatio_ && hasDirection);
    prevRatio_ = ratio;
    // While accelerating at 0.3 or below, base_ keeps its earlier value; only the other branch
    // returns it to 0. Accelerating at ratio 0.5 sets -0.3 and gives 1 - 0.15 + 0.5 = 1.35.
    if (accelerating_) {
        if (ratio > 0.8)
            base_ = -1;
        else if (ratio > 0.6)
            base_ = -0.6;
        else if (ratio > 0.3)
            base_ = -0.3;
    } else {
        if (ratio >= 0.8)
            base_ = -1;
        else if (ratio >= 0.6)
            base_ = -0.6;
        else if (ratio >= 0.3)
            base_ = -0.3;
        else
            base_ = 0;
    }
    return 1 + base_ / 2 + ratio;
}

Colour dustColour(const std::string& terrain, const std::string& theme) {
    static const std::map<std::string, Colour> kColours = {
        {"default", {0.553, 0.776, 0.247}},
        {"grass", {0.553, 0.776, 0.247}},
        {"candy", {1, 0.898, 1}},
        {"castle", {0.576, 0.639, 0.639}},
        {"desert", {0.973, 0.957, 0.929}},
        {"mushroom", {0.973, 0.957, 0.929}},
        {"ice", {0.871, 0.984, 1}},
        {"mountain", {0.871, 0.984, 1}},
        {"mud", {0.855, 0.596, 0.322}},
        {"water", {0.553, 0.922, 1}},
        {"snow", {1, 1, 1}},
        {"slush", {0.4, 0.796, 0}},
    };
    std::string key = terrain != "default" ? terrain : theme;
    if (terrain == "mud" && theme == "candy") key = "slush";
    auto it = kColours.find(key);
    return it != kColours.end() ? it->second : kColours.at("default");
}

DustPlan dustPlan(const DustInput& in) {
    DustPlan p;
    const bool frontDefault = in.frontTerrain == "default", rearDefault = in.rearTerrain == "default";
    // Spin: the faster-turning wheel on the ground throws dust on plain ground.
    if (std::fabs(in.f) > std::fabs(in.r + in.margin) && in.frontOnGround) {
        if (frontDefault) p.frontDust = true;
    } else if (std::fabs(in.r) > std::fabs(in.f + in.margin) && in.rearOnGround) {
        if (rearDefault) p.rearDust = true;
    } else {
        if (frontDefault) {
            p.frontDust = false;
            p.stopSurfaces = true;
        }
        if (rearDefault) p.rearDust = false;
    }
    // Surfaces: a turning wheel on a terrain zone throws that zone's dust.
    if (std::fabs(in.f) > 5 && in.frontOnGround) {
        if (!frontDefault) {
            p.frontDust = true;
            p.playSurface = in.frontTerrain;
            p.surfaceVolume = in.carSpeed != 0 ? std::fabs(in.r / in.carSpeed) : 0;
        }
    } else {
        p.frontDust = false;
        p.stopSurfaces = true;
        p.playSurface.reset();
    }
    if (std::fabs(in.r) > 5 && in.rearOnGround) {
        if (!rearDefault) p.rearDust = true;
    } else {
        p.rearDust = false;
    }
    return p;
}

double particleValue(double jointSpeed, double carSpeed, double min, double max) {
    const double v = carSpeed != 0 ? std::fabs(jointSpeed / carSpeed * max) : 0;
    // The result has a floor but no ceiling: a joint turning faster than carSpeed gives more than
    // max.
    return v > min ? v : min;
}

} // namespace game::race
