#pragma once
#include <functional>
#include <string_view>

namespace platform {

/// An easing maps the time fraction 0..1 to the value fraction (0 at 0, 1 at 1; may overshoot).
using Easing = std::function<double(double)>;

/// Robert Penner's easing equations over the unit interval.
namespace easing {
/// Overshoot of the "back" easings (about 10 %).
inline constexpr double kBackOvershoot = 1.70158;

double linear(double t);
double inQuad(double t);
double outQuad(double t);
double inOutQuad(double t);
double inCubic(double t);
double outCubic(double t);
double inOutCubic(double t);
double inExpo(double t);
double outExpo(double t);
double inOutExpo(double t);
double inBack(double t);
double outBack(double t);
double inOutBack(double t);
double inBounce(double t);
double outBounce(double t);
double inOutBounce(double t);
double inCirc(double t);
double outCirc(double t);
double inOutCirc(double t);
double inSine(double t);
double outSine(double t);
double inOutSine(double t);
double inElastic(double t);
double outElastic(double t);

/// The easing with this name ("linear", "outBack", ...); linear (with a warning) for an unknown name.
Easing byName(std::string_view name);
} // namespace easing

} // namespace platform
