#pragma once
#include "Classes/Race/Direction.hpp"

namespace game::race {

/// A car of the race as the race controller and the finish line see it. The physics car implements
/// it; tests use a scripted one.
class RaceCar {
  public:
    virtual ~RaceCar() = default;

    /// Chassis centre in map units, and its rotation in degrees.
    virtual double x() const = 0;
    virtual double y() const = 0;
    virtual double rotation() const = 0;
    /// Chassis horizontal velocity, map units per second.
    virtual double vx() const = 0;
    /// The jump permission: some part has touched ground since the last jump.
    virtual bool isCarOnGround() const = 0;
    /// Drives left or right, or brakes (None).
    virtual void move(Direction direction) = 0;
    virtual void jump() = 0;
    /// The player's drive ends: brake, engine loop, dust and surface sounds off.
    virtual void stop() = 0;
    /// Holds the driver's rotation fixed (until the landing) or frees it.
    virtual void setDriverFixed(bool fixed) = 0;

    bool isPlayer = false;
    int carIndex = 1;
    int driverIndex = 1;
    /// AI cars: their own driving direction, set by the level's sensors; None once finished.
    Direction direction = Direction::Right;
    bool finished = false;
    double finishedTime = 0; ///< race ms, pauses excluded
    int crossingSeq = 0;     ///< order over the line, 1 first
};

} // namespace game::race
