#pragma once
#include <string>

namespace game::race {

/// Nearest whole number, halves upward (-2.5 gives -2), as the race's rules round.
double roundHalfUp(double v);
/// `v` to `decimals` places, halves upward.
double roundHalfUp(double v, int decimals);
/// Floor to a tenth, toward minus infinity (-0.05 gives -0.1); never yields negative zero.
double floorTenth(double v);
/// The shortest fixed-notation text that reads back as the same double; whole values carry no ".0".
std::string formatNumber(double v);

} // namespace game::race
