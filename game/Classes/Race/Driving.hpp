#pragma once
#include "Classes/Race/Direction.hpp"

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace game::race {

/// Motor settings for one drive command.
struct MotorCommand {
    double motorSpeed = 0;
    double frontTorque = 0, rearTorque = 0;
};
MotorCommand driveCommand(Direction direction, double carSpeed, double wheelTorque,
                          double wheelTorqueAtStandStill);

/// The jump's impulse: where it pushes and how hard, with the facts the jump log line shows.
struct JumpInput {
    std::string carName;
    double rotation = 0; ///< chassis, degrees
    double vx = 0;       ///< chassis, map px per second
    double chassisX = 0, chassisY = 0;
    double frontWheelX = 0, frontWheelY = 0, rearWheelY = 0;
    double jumpImpulse = 0;       ///< negative is upward
    double jumpImpulseOffset = 0; ///< px
};
struct JumpPlan {
    double force = 0;
    double pointX = 0, pointY = 0;
    std::string state; ///< "straight", "upside down", "Small angle", "Large angle"
    Direction travelDir = Direction::Right;
    bool isDownhill = false;
    double v = 0, tilt = 0, offset = 0;
};
/// 0 level, 0.25 on its side, 0.5 on its roof.
double tiltOf(double rotation);
JumpPlan jumpPlan(const JumpInput& in);

/// The chassis fixtures that act as flip sensors: the 1-based position of the last fixture of each id,
/// 0 when the car has none.
struct FlipSensors {
    int roofID = 0, rearID = 0, frontID = 0;
};
FlipSensors flipSensors(const std::vector<std::string>& fixtureIds);
/// Which flip sensor a fixture position is, if any: "roof", "rear", "front" or "".
std::string flipSensorAt(const FlipSensors& s, int fixture);
/// The chassis rotation after recovery for the sensor that touched: 0, 50 or -40.
double recoveryAngle(const std::string& sensor);
/// A sensor touching ground counts while the rotation's signed remainder by 360 exceeds 50 either way.
bool isFlipRotation(double rotation);

/// Flip contacts within 300 ms of the last accepted one of the same car index are ignored. Shared by
/// every car of the run; times are ms of the platform clock (0 before the first).
class FlipGate {
  public:
    bool accept(int carIndex, double now);
    /// Counts a contact as accepted at `now` without the gate's test.
    void note(int carIndex, double now) { last_[carIndex] = now; }
    void reset() { last_.clear(); }

  private:
    std::map<int, double> last_;
};

/// The engine loop's pitch, which follows the player's wheel speed.
class EnginePitch {
  public:
    /// `jointSpeed` of the rear joint when driving right, else the front one.
    double update(double jointSpeed, double carSpeed, bool hasDirection);
    void reset() { *this = EnginePitch{}; }
    double basePitch() const { return base_; }

  private:
    double prevRatio_ = 0;
    bool accelerating_ = true;
    double base_ = 0;
};

/// A dust colour (red, green, blue, 0 to 1).
using Colour = std::array<double, 3>;
/// The dust of a wheel on `terrain` ("default" or a terrain zone type) in a level of `theme`.
Colour dustColour(const std::string& terrain, const std::string& theme);

/// What the wheels' dust and the surface sound do on one drive step.
struct DustInput {
    double f = 0, r = 0; ///< front and rear joint speeds, whole numbers
    double margin = 50;  ///< -50 when driving left
    bool frontOnGround = false, rearOnGround = false;
    std::string frontTerrain = "default", rearTerrain = "default";
    double carSpeed = 1;
};
struct DustPlan {
    std::optional<bool> frontDust, rearDust; ///< on / off; absent: left as it was
    bool stopSurfaces = false;
    std::optional<std::string> playSurface; ///< the front wheel's terrain
    double surfaceVolume = 0;
};
DustPlan dustPlan(const DustInput& in);

/// The dust's start speed or growth from a wheel's speed: |speed / carSpeed × max|, at least `min`.
double particleValue(double jointSpeed, double carSpeed, double min, double max);

} // namespace game::race
