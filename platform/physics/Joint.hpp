#pragma once
#include "platform/physics/Body.hpp"

class b2Joint;

namespace platform::physics {
class JointWatcher;
}

namespace platform::physics {

/// A joint between two bodies. It goes when either body goes; the handle then reads as removed and
/// calls on it do nothing.
class Joint {
  public:
    Joint(WorldKey, World& world) : world_(&world) {}
    virtual ~Joint() = default;
    Joint(const Joint&) = delete;
    Joint& operator=(const Joint&) = delete;

    /// True once removed (itself, with a body, or with the world).
    bool removed() const { return joint_ == nullptr; }
    /// Removes the joint.
    void removeSelf();

  protected:
    friend class World;
    friend class JointWatcher;
    World* world_;
    b2Joint* joint_ = nullptr;
};

/// Holds two bodies together at an anchor.
class WeldJoint : public Joint {
  public:
    using Joint::Joint;
};

/// Settings of a pivot, in content units (pixels, degrees clockwise, degrees per second).
struct RevoluteJointDef {
    double anchorX = 0, anchorY = 0; ///< the pivot point, content pixels
    bool motorEnabled = false;
    double motorSpeed = 0;     ///< degrees per second, clockwise (a wheel turning clockwise rolls right)
    double maxMotorTorque = 0; ///< N*m at 30 px to the metre, as the game's catalogue gives it
    bool limitEnabled = false;
    double lowerAngle = 0, upperAngle = 0; ///< degrees clockwise, of body B against body A
    bool collideConnected = false;
};

/// A pivot (revolute joint) with an optional motor and angle limits.
class RevoluteJoint : public Joint {
  public:
    using Joint::Joint;

    /// True when the motor drives the joint.
    bool isMotorEnabled() const;
    /// Turns the motor on or off.
    void setMotorEnabled(bool flag);
    /// The motor's target speed, degrees per second clockwise.
    double motorSpeed() const;
    /// Sets the motor's target speed, degrees per second clockwise.
    void setMotorSpeed(double degreesPerSecond);
    /// The most torque the motor may use, N*m.
    double maxMotorTorque() const;
    /// Sets the most torque the motor may use, N*m (negative counts as 0).
    void setMaxMotorTorque(double torque);
    /// How fast body B turns against body A now, degrees per second clockwise.
    double jointSpeed() const;
    /// The angle of body B against body A, degrees clockwise.
    double jointAngle() const;
    /// True when the angle limits apply.
    bool isLimitEnabled() const;
    /// Turns the angle limits on or off.
    void setLimitEnabled(bool flag);
    /// Lower angle limit, degrees clockwise.
    double lowerLimit() const;
    /// Upper angle limit, degrees clockwise.
    double upperLimit() const;
    /// Sets both limits, degrees clockwise (swapped when given the wrong way round).
    void setLimits(double lower, double upper);
};

} // namespace platform::physics
