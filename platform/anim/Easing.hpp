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

/// Constant speed.
double linear(double t);
/// Accelerating, t^2.
double inQuad(double t);
/// Decelerating, t^2.
double outQuad(double t);
/// Accelerating then decelerating, t^2.
double inOutQuad(double t);
/// Accelerating, t^3.
double inCubic(double t);
/// Decelerating, t^3.
double outCubic(double t);
/// Accelerating then decelerating, t^3.
double inOutCubic(double t);
/// Accelerating, 2^(10(t-1)).
double inExpo(double t);
/// Decelerating, 1-2^(-10t).
double outExpo(double t);
/// Exponential both ways.
double inOutExpo(double t);
/// Backs up first, then goes.
double inBack(double t);
/// Overshoots the end and settles back.
double outBack(double t);
/// Backs up and overshoots.
double inOutBack(double t);
/// Bounces away from the start.
double inBounce(double t);
/// Bounces into the end.
double outBounce(double t);
/// Bounces at both ends.
double inOutBounce(double t);
/// Accelerating on a quarter circle.
double inCirc(double t);
/// Decelerating on a quarter circle.
double outCirc(double t);
/// Circular both ways.
double inOutCirc(double t);
/// Accelerating on a sine.
double inSine(double t);
/// Decelerating on a sine.
double outSine(double t);
/// Sine both ways.
double inOutSine(double t);
/// Winds up like a spring.
double inElastic(double t);
/// Springs past the end and rings out.
double outElastic(double t);

/// The easing with this name ("linear", "outBack", ...); linear (with a warning) for an unknown name.
Easing byName(std::string_view name);
} // namespace easing

} // namespace platform
