/*
 * Passes calls on joint handles through to the Box2D joint and turns content degrees, clockwise,
 * into Box2D radians, counter-clockwise, and back. Methods check joint_ first, which becomes null
 * when the joint goes; getters then give false or 0 and setters do nothing.
 */
#include "platform/physics/Joint.hpp"

#include "platform/physics/Units.hpp"
#include "platform/physics/World.hpp"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>

namespace platform::physics {

namespace {
// The cast is unchecked; it holds because createRevoluteJoint stores a revolute joint in this kind
// of handle.
b2RevoluteJoint* revolute(b2Joint* joint) {
    return static_cast<b2RevoluteJoint*>(joint);
}
} // namespace

void Joint::removeSelf() {
    // The world may hold the last reference, so this object can be gone when the call returns: use
    // no member after it.
    if (world_ && joint_) world_->removeJoint(*this);
}

bool RevoluteJoint::isMotorEnabled() const {
    return joint_ && revolute(joint_)->IsMotorEnabled();
}

void RevoluteJoint::setMotorEnabled(bool flag) {
    if (joint_) revolute(joint_)->EnableMotor(flag);
}

double RevoluteJoint::motorSpeed() const {
    return joint_ ? toDegrees(revolute(joint_)->GetMotorSpeed()) : 0.0;
}

void RevoluteJoint::setMotorSpeed(double degreesPerSecond) {
    if (joint_ && std::isfinite(degreesPerSecond))
        revolute(joint_)->SetMotorSpeed(static_cast<float>(toRadians(degreesPerSecond)));
}

double RevoluteJoint::maxMotorTorque() const {
    return joint_ ? revolute(joint_)->GetMaxMotorTorque() : 0.0;
}

void RevoluteJoint::setMaxMotorTorque(double torque) {
    if (joint_ && std::isfinite(torque))
        revolute(joint_)->SetMaxMotorTorque(static_cast<float>(std::max(0.0, torque)));
}

double RevoluteJoint::jointSpeed() const {
    return joint_ ? toDegrees(revolute(joint_)->GetJointSpeed()) : 0.0;
}

double RevoluteJoint::jointAngle() const {
    return joint_ ? toDegrees(revolute(joint_)->GetJointAngle()) : 0.0;
}

bool RevoluteJoint::isLimitEnabled() const {
    return joint_ && revolute(joint_)->IsLimitEnabled();
}

void RevoluteJoint::setLimitEnabled(bool flag) {
    if (joint_) revolute(joint_)->EnableLimit(flag);
}

// Clockwise degrees flip sign against Box2D's radians, so the lower limit is Box2D's upper one.
double RevoluteJoint::lowerLimit() const {
    return joint_ ? toDegrees(revolute(joint_)->GetUpperLimit()) : 0.0;
}

double RevoluteJoint::upperLimit() const {
    return joint_ ? toDegrees(revolute(joint_)->GetLowerLimit()) : 0.0;
}

void RevoluteJoint::setLimits(double lower, double upper) {
    if (!joint_ || !std::isfinite(lower) || !std::isfinite(upper)) return;
    if (lower > upper) std::swap(lower, upper);
    // With lower -30 and upper 45 Box2D receives -0.785 and 0.524: the sign flip turns the order
    // round, so the arguments are crossed.
    revolute(joint_)->SetLimits(static_cast<float>(toRadians(upper)), static_cast<float>(toRadians(lower)));
}

} // namespace platform::physics
