#pragma once
#include <numbers>

namespace platform::physics {

/// Content pixels per Box2D metre.
///
/// 30 is the scale the game's numbers were tuned at (gravity 30 m/s^2, motor torques of a few
/// hundred N*m, jump impulses of a few hundred N*s, densities near 1), so they carry over
/// unchanged. It also keeps the car parts inside Box2D's comfortable 0.1-10 m range (a 25 px wheel
/// is 0.83 m, a 173 px car body 5.8 m) and the fastest motor (2900 deg/s on a 25 px wheel, about
/// 42 m/s) far below the 2 m-per-step limit (120 m/s, 3600 px/s at 60 Hz).
///
/// What that gives the fire truck (about 40 kg with its 30 px wheels) on flat ground under gravity
/// (0, 30): full torque takes it to its top speed of about 1045 px/s in 2 s; the stand-still torque
/// slows it by about 65 px/s each second; a jump impulse of 300 N*s lifts it about 27 px.
/// A larger scale would make every car lighter by its square: acceleration grows with its cube and
/// jump height with its fifth power, so the catalogue's balance only holds at this one.
inline constexpr double kPixelsPerMetre = 30.0;

/// The fixed step the app loop runs at.
inline constexpr double kTimeStep = 1.0 / 60.0;

/// Solver iterations per step, Box2D's own and the tuning engine's defaults: with them a car's
/// wheel axles stretch less than 3 px under full torque and the driver's limited pivot holds.
inline constexpr int kVelocityIterations = 8;
inline constexpr int kPositionIterations = 3;

/// Content x (pixels) to metres.
inline constexpr double toMetresX(double px) {
    return px / kPixelsPerMetre;
}
/// Content y (pixels, down) to metres (up).
inline constexpr double toMetresY(double py) {
    return -py / kPixelsPerMetre;
}
/// Metres to content x (pixels).
inline constexpr double toPixelsX(double mx) {
    return mx * kPixelsPerMetre;
}
/// Metres (up) to content y (pixels, down).
inline constexpr double toPixelsY(double my) {
    return -my * kPixelsPerMetre;
}
/// A length in pixels to metres.
inline constexpr double toMetres(double px) {
    return px / kPixelsPerMetre;
}
/// A length in metres to pixels.
inline constexpr double toPixels(double m) {
    return m * kPixelsPerMetre;
}
/// Content rotation (degrees clockwise on a y-down screen) to Box2D radians (counter-clockwise, y up).
inline constexpr double toRadians(double degrees) {
    return -degrees * std::numbers::pi / 180.0;
}
/// Box2D radians to content degrees (clockwise).
inline constexpr double toDegrees(double radians) {
    return -radians * 180.0 / std::numbers::pi;
}

} // namespace platform::physics
