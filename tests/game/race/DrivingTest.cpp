/*
 * Checks the driving rules as plain calculations, with no physics world: motor commands, jump
 * impulses, flip sensors, engine pitch and wheel dust. Most of the functions take numbers and
 * return a plan or a value. FlipGate and EnginePitch are the exceptions: they remember earlier
 * calls, so the order of the calls in their tests matters.
 */
#include "Classes/Race/Driving.hpp"

#include <gtest/gtest.h>

using namespace game::race;

// The arguments after the direction are the motor speed, the driving torque and the holding
// torque. With no direction both wheels get 50 at speed 0, which brakes them. Otherwise the wheel
// in front in the driving direction gets 300 and the other one 150.
TEST(Drive, LeadingWheelGetsTheFullTorque) {
    MotorCommand brake = driveCommand(Direction::None, 1500, 300, 50);
    EXPECT_EQ(brake.motorSpeed, 0);
    EXPECT_EQ(brake.frontTorque, 50);
    EXPECT_EQ(brake.rearTorque, 50);
    MotorCommand left = driveCommand(Direction::Left, 1500, 300, 50);
    EXPECT_EQ(left.motorSpeed, -1500);
    EXPECT_EQ(left.rearTorque, 300);
    EXPECT_EQ(left.frontTorque, 150);
    MotorCommand right = driveCommand(Direction::Right, 1500, 300, 50);
    EXPECT_EQ(right.motorSpeed, 1500);
    EXPECT_EQ(right.frontTorque, 300);
    EXPECT_EQ(right.rearTorque, 150);
}

// The case is chosen by tilt, the share of a full turn from level, and at a small angle also by
// driving direction and slope. A front wheel with a smaller y than the rear one is higher, so
// driving right is then uphill. For the policecar going left uphill, the point is 100 - 5 x 3 =
// 85. Upside down, the push moves to the front wheel at x 160, and the firetruck's force grows
// from -300 to -450.
TEST(Jump, ImpulsePointByTiltDirectionAndCar) {
    // Chassis at (100, 50), front wheel at x 160; rear wheel y 100.
    struct Case {
        const char* car;
        double rotation, vx, frontY;
        double offsetIn;
        const char* state;
        double force, pointX;
    } cases[] = {
        {"icecreamtruck", 0, 200, 100, 12, "straight", -300, 100},
        {"firetruck", 180, 200, 100, 6, "upside down", -450, 160},
        {"ambulance", 180, 200, 100, 12, "upside down", -300, 160},
        {"icecreamtruck", -36, 200, 90, 12, "Small angle", -300, 112},     // t 0.1, right uphill: 12
        {"icecreamtruck", 36, 400, 110, 12, "Small angle", -300, 91},      // right downhill, v > 300: -9
        {"icecreamtruck", 36, 300, 110, 12, "Small angle", -300, 94},      // v 300: -6
        {"policecar", 36, -200, 110, 5, "Small angle", -300, 100 - 5 * 3}, // left uphill: -o x 3
        {"ambulance", 36, -200, 90, 12, "Small angle", -300, 106},         // left downhill: o x 0.5
        {"ambulance", 90, 200, 100, 12, "Large angle", -300, 100},
        {"ambulance", 361.8, 0, 100, 12, "straight", -300, 100}, // t rounds to 0.01
    };
    for (const Case& c : cases) {
        // The numbers after the speed are the chassis position 100, 50, the front wheel at 160 and
        // frontY, the rear wheel's y, the force and the offset.
        JumpInput in{c.car, c.rotation, c.vx, 100, 50, 160, c.frontY, 100, -300, c.offsetIn};
        JumpPlan p = jumpPlan(in);
        EXPECT_EQ(p.state, c.state) << c.car << " " << c.rotation;
        EXPECT_DOUBLE_EQ(p.force, c.force) << c.car << " " << c.rotation;
        EXPECT_DOUBLE_EQ(p.pointX, c.pointX) << c.car << " " << c.rotation << " " << c.vx;
        EXPECT_DOUBLE_EQ(p.pointY, 50);
    }
    // Tilt is measured the shorter way round and rounded to two places: 270 / 360 = 0.75 becomes
    // 0.25, and 200 / 360 = 0.556 becomes 0.44.
    EXPECT_DOUBLE_EQ(tiltOf(270), 0.25);
    EXPECT_DOUBLE_EQ(tiltOf(-200), 0.44);
}

TEST(Flip, LastFixtureOfEachIdIsTheSensor) {
    // The firetruck's ten fixtures.
    FlipSensors s = flipSensors({"", "", "", "rear", "rear", "front", "front", "roof", "rear", "rear"});
    // Positions count from 1, and a later fixture with the same name replaces an earlier one: rear
    // stands at 4, 5, 9 and 10, so 10 is kept.
    EXPECT_EQ(s.roofID, 8);
    EXPECT_EQ(s.frontID, 7);
    EXPECT_EQ(s.rearID, 10);
    EXPECT_EQ(flipSensorAt(s, 4), "") << "an earlier rear fixture triggers nothing";
    EXPECT_EQ(flipSensorAt(s, 10), "rear");
    EXPECT_EQ(recoveryAngle("rear"), 50);
    EXPECT_EQ(recoveryAngle("front"), -40);
    EXPECT_EQ(recoveryAngle("roof"), 0);
    // When no fixture has a name, index 0 must not be taken for a sensor either.
    EXPECT_EQ(flipSensorAt(flipSensors({""}), 0), "");
}

TEST(Flip, RotationRuleAndThreeHundredMillisecondGate) {
    EXPECT_TRUE(isFlipRotation(320));
    EXPECT_FALSE(isFlipRotation(40));
    // 400 is 40 past a full turn and gets the same answer as 40.
    EXPECT_FALSE(isFlipRotation(400));
    EXPECT_TRUE(isFlipRotation(-60));
    EXPECT_FALSE(isFlipRotation(50));

    FlipGate gate;
    EXPECT_TRUE(gate.accept(3, 10000));
    EXPECT_FALSE(gate.accept(3, 10200)) << "200 ms later: ignored";
    EXPECT_TRUE(gate.accept(2, 10200)) << "another car index";
    // Exactly 300 ms is still too early. The time is kept for each car index, so the contact of
    // car 2 at 10200 does not open the gate for car 3.
    EXPECT_FALSE(gate.accept(3, 10300));
    // Measured from the accepted contact at 10000. The refused ones in between do not restart the
    // wait, or this would be refused too.
    EXPECT_TRUE(gate.accept(3, 10301));
}

// The expected values fit 1 + speed share + half the base. At 1050 of 1500 the share is 0.7 and
// the base -0.6, giving 1 + 0.7 - 0.3 = 1.4. The base depends on whether the car speeds up or
// slows down, so each result depends on the calls before it.
TEST(EnginePitch, FollowsSpeedWhileAcceleratingAndSlowing) {
    EnginePitch e;
    EXPECT_DOUBLE_EQ(e.update(300, 1500, true), 1.2);  // 0.2, base 0
    EXPECT_DOUBLE_EQ(e.update(1050, 1500, true), 1.4); // 0.7 -> -0.6
    EXPECT_DOUBLE_EQ(e.update(1500, 1500, true), 1.5); // 1.0 -> -1
    EXPECT_DOUBLE_EQ(e.update(750, 1500, true), 1.35); // slowing at 0.5 -> -0.3
    // Held at 0.3 while accelerating keeps the previous base.
    EnginePitch held;
    held.update(1050, 1500, true); // base -0.6
    held.update(450, 1500, false); // slowing to 0.3: -0.3
    EXPECT_DOUBLE_EQ(held.basePitch(), -0.3);
    held.update(450, 1500, true); // equal with a direction: accelerating, 0.3 keeps the base
    EXPECT_DOUBLE_EQ(held.basePitch(), -0.3);
    EXPECT_DOUBLE_EQ(held.update(-2000, 2000, false), 1.5) << "speed sign does not matter";
}

TEST(Dust, ColoursByTerrainAndTheme) {
    EXPECT_EQ(dustColour("default", "castle"), (Colour{0.576, 0.639, 0.639}));
    EXPECT_EQ(dustColour("mud", "candy"), (Colour{0.4, 0.796, 0}));
    EXPECT_EQ(dustColour("mud", "grass"), (Colour{0.855, 0.596, 0.322}));
    // An unknown theme still yields a colour, so a new theme needs no entry to raise dust.
    EXPECT_EQ(dustColour("default", "nosuchtheme"), (Colour{0.553, 0.776, 0.247}));
}

TEST(Dust, SpinAndSurfaceRules) {
    DustInput spin{200, 100, 50, true, true, "default", "default", 1500};
    DustPlan p = dustPlan(spin);
    // The dust fields are optional: true or false switches an emitter, while no value leaves it as
    // it is.
    EXPECT_EQ(p.frontDust, true);
    EXPECT_FALSE(p.rearDust.has_value() && *p.rearDust) << "rear left alone when the front spins";

    DustInput mud{400, 300, 50, true, true, "mud", "default", 1500};
    p = dustPlan(mud);
    EXPECT_EQ(p.frontDust, true);
    // Must hold before the next line reads the optional.
    ASSERT_TRUE(p.playSurface);
    EXPECT_EQ(*p.playSurface, "mud");
    EXPECT_DOUBLE_EQ(p.surfaceVolume, 0.2);

    DustInput air{400, 300, 50, false, false, "mud", "default", 1500};
    p = dustPlan(air);
    // With both wheels off the ground the dust is switched off outright and the surface sounds
    // stop, even though the terrain is still mud.
    EXPECT_EQ(p.frontDust, false);
    EXPECT_EQ(p.rearDust, false);
    EXPECT_TRUE(p.stopSurfaces);
    EXPECT_FALSE(p.playSurface);

    // The maximum is scaled by the share of full speed, and the minimum is the floor: 750 / 1500 x
    // 200 = 100, while the small speed of the second call ends at 50.
    EXPECT_DOUBLE_EQ(particleValue(750, 1500, 50, 200), 100);
    EXPECT_DOUBLE_EQ(particleValue(-100, 1500, 50, 200), 50);
}
