#pragma once
#include "Classes/Race/Driving.hpp"

#include <array>
#include <functional>
#include <set>
#include <string>

namespace game::race {

/// Timers the car's contact rules start: the platform's timers in the game, a stepped list in tests.
class RaceTimers {
  public:
    virtual ~RaceTimers() = default;
    /// Runs `fn` once after `ms`; `tag` groups timers the race pauses or cancels together ("flip").
    virtual int start(double ms, std::function<void()> fn, const std::string& tag) = 0;
    virtual void cancel(int id) = 0;
    /// Milliseconds on the clock the timers run on.
    virtual double now() const = 0;
};

/// The parts of a car that report contacts.
enum class CarPart { Chassis = 0, FrontWheel = 1, RearWheel = 2 };

/// What a car touched, as the contact handler reads it from the other object's record.
struct Touched {
    bool isGround = false;
    bool isRed = false;             ///< a red gem
    const void* identity = nullptr; ///< the touched object, to burst once per red gem
    std::string sensorType;         ///< AI sensors: "jump", "left", "right"
    double x = 0, y = 0;            ///< where the touched object is (map units)
};

/// A car's contact rules: when it may jump, which parts stand on ground, flip detection and recovery,
/// and how the level's sensors steer an AI car.
class CarContacts {
  public:
    static constexpr double kGroundLeaveMs = 100;
    static constexpr double kRecoveryMs = 3000;

    struct Hooks {
        std::function<void(double x, double y)> burst;     ///< player's car took the red gem at (x, y)
        std::function<void()> jump;                        ///< an AI car crossed a jump sensor
        std::function<void(double recoveryAngle)> recover; ///< put the car back on its wheels
        std::function<void(Direction)> steer;              ///< an AI car crossed a "left"/"right" sensor
    };
    CarContacts(bool isPlayer, int carIndex, FlipSensors sensors, RaceTimers& timers, FlipGate& gate,
                Hooks hooks);
    ~CarContacts();
    CarContacts(const CarContacts&) = delete;
    CarContacts& operator=(const CarContacts&) = delete;

    enum class Phase { Began, Ended };
    /// One contact of a part; `fixture` is the chassis fixture's 1-based position (0 for wheels).
    void contact(CarPart part, int fixture, const Touched& other, Phase phase, double rotation, double now);

    /// The jump permission; `takeJump` uses it up.
    bool isCarOnGround() const { return jumpPermission_; }
    bool takeJump();
    bool onGround(CarPart part) const { return onGround_[static_cast<int>(part)]; }
    bool canFlip() const { return canFlip_; }
    bool recoveryPending() const { return flipTimer_ != 0; }
    /// The flip timer fired (or a test calls it): the recovery runs when it still applies.
    void reset();
    /// The car was put back another way: a pending recovery no longer applies.
    void callOffRecovery() {
        cancelFlip();
        canFlip_ = false;
    }

    /// The AI jump sensor's latch: one jump per sensor crossing.
    bool hasJumped = false;

  private:
    void flipContact(const std::string& sensor, double now);
    void cancelFlip();

    bool isPlayer_;
    int carIndex_;
    FlipSensors sensors_;
    RaceTimers& timers_;
    FlipGate& gate_;
    Hooks hooks_;
    bool jumpPermission_ = false;
    double recoveryAngle_ = 0;
    bool canFlip_ = false;
    int flipTimer_ = 0;
    int flipTouches_ = 0; ///< contacts of the flip sensors with ground now
    std::array<bool, 3> onGround_{};
    std::array<int, 3> leaveTimer_{};
    std::set<const void*> burstGems_;
};

} // namespace game::race
