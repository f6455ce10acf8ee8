#include "Classes/Race/CarContacts.hpp"

namespace game::race {

CarContacts::CarContacts(bool isPlayer, int carIndex, FlipSensors sensors, RaceTimers& timers, FlipGate& gate,
                         Hooks hooks)
    : isPlayer_(isPlayer), carIndex_(carIndex), sensors_(sensors), timers_(timers), gate_(gate),
      hooks_(std::move(hooks)) {}

CarContacts::~CarContacts() {
    cancelFlip();
    for (int& t : leaveTimer_)
        if (t) timers_.cancel(t), t = 0;
}

bool CarContacts::takeJump() {
    if (!jumpPermission_) return false;
    jumpPermission_ = false;
    return true;
}

void CarContacts::cancelFlip() {
    if (flipTimer_) timers_.cancel(flipTimer_);
    flipTimer_ = 0;
}

void CarContacts::contact(CarPart part, int fixture, const Touched& other, Phase phase, double rotation,
                          double now) {
    if (other.isRed && isPlayer_ && phase == Phase::Began) {
        if (burstGems_.insert(other.identity).second && hooks_.burst) hooks_.burst(other.x, other.y);
    }
    if (other.isGround) {
        const std::string sensor = part == CarPart::Chassis ? flipSensorAt(sensors_, fixture) : "";
        if (!sensor.empty()) {
            if (phase == Phase::Began) {
                ++flipTouches_;
                if (isFlipRotation(rotation)) flipContact(sensor, now);
            } else if (phase == Phase::Ended) {
                if (flipTouches_ > 0) --flipTouches_;
                // Rocking from one ground piece onto the next is still lying on the roof: only a car
                // whose flip sensors all left the ground is back on its wheels.
                if (flipTouches_ == 0) {
                    if (isPlayer_) canFlip_ = false;
                    cancelFlip();
                }
            }
        }
        const int p = static_cast<int>(part);
        if (phase == Phase::Began) {
            jumpPermission_ = true;
            onGround_[p] = true;
            if (leaveTimer_[p]) timers_.cancel(leaveTimer_[p]);
            leaveTimer_[p] = 0;
        } else if (!leaveTimer_[p]) {
            leaveTimer_[p] = timers_.start(
                kGroundLeaveMs,
                [this, p] {
                    onGround_[p] = false;
                    leaveTimer_[p] = 0;
                },
                "");
        }
        return;
    }
    if (isPlayer_ || part != CarPart::FrontWheel || other.sensorType.empty()) return;
    if (phase == Phase::Began) {
        if (other.sensorType == "jump") {
            if (!hasJumped) {
                hasJumped = true;
                if (hooks_.jump) hooks_.jump();
            }
        } else if (const auto steer = sensorDirection(other.sensorType)) {
            if (hooks_.steer) hooks_.steer(*steer);
        }
    } else {
        hasJumped = false;
    }
}

void CarContacts::flipContact(const std::string& sensor, double now) {
    if (!gate_.accept(carIndex_, now)) {
        // A bounce lifts the sensor off the ground, which calls the recovery off, and sets it down again
        // within the gate's time: with no recovery under way the car would lie there for good.
        if (flipTimer_) return;
        gate_.note(carIndex_, now);
    }
    recoveryAngle_ = recoveryAngle(sensor);
    if (isPlayer_) canFlip_ = true;
    // A car rocking on its roof touches again and again; the recovery already under way stands, so the
    // car is put back three seconds after it first lay there.
    if (flipTimer_) return;
    flipTimer_ = timers_.start(
        kRecoveryMs,
        [this] {
            flipTimer_ = 0;
            reset();
        },
        "flip");
}

void CarContacts::reset() {
    if (isPlayer_ && !canFlip_) return;
    canFlip_ = false;
    flipTimer_ = 0;
    if (hooks_.recover) hooks_.recover(recoveryAngle_);
}

} // namespace game::race
